/*
 * Wires the tempo plug-in to its shared block and its page. The constructor sets up the three
 * parameters and creates the block, and the destructor stops the idle timer before closing it. On
 * the audio thread, RenderBlock passes the audio through, feeds the detector, scales and clamps
 * the result, then stores it in two atomics and in the block. On the UI thread, OnIdleTick reads
 * those atomics and copies them to the output parameters and the page once either has moved past
 * its threshold.
 */
#include "tempo/tarnwell_tempo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "product/compact_plugin.h"
#include "tempo/tempo_block_name.h"
#include "webview/navigation_guard.h"
#include "webview/web_root.h"

namespace {

constexpr double kMaxPublishedBpm = 300.0;
// Smallest moves that count as a change for the page: 0.05 BPM and 0.01 confidence.
constexpr float kBpmMove = 0.05f;
constexpr float kConfidenceMove = 0.01f;

double TempoModeFactor(double modeValue) noexcept {
  // Rounds the choice value to the nearest index, so 1.0 gives Half (0.5); Auto and any
  // out-of-range index keep the factor at 1.
  switch (static_cast<int32_t>(modeValue + 0.5)) {
    case 1:
      return 0.5;
    case 2:
      return 2.0;
    default:
      return 1.0;
  }
}

}  // namespace

TarnwellTempo::TarnwellTempo(const std::string& blockName)
    : IPluginVST3(tarnwell::CompactPluginSetup("Tarnwell Tempo", "Ttmp", kTempoParamCount, "2-2")),
      writer_(blockName.c_str()) {
  GetParam(ParamBpm)->SetupContinuous("BPM", 0.0, 0.0, kMaxPublishedBpm, 0.1, "BPM");
  GetParam(ParamConfidence)->SetupContinuous("Confidence", 0.0, 0.0, 1.0, 0.01, "");
  GetParam(ParamTempoMode)->SetupChoiceList("Tempo Mode", 0, {"Auto", "Half", "Double"});
  writer_.CreateTempoBlock();
  SetEditorInitCallback([this] { plugkit::LoadWebUI(*this); });
}

// The timer calls into this object; it must stop before this part of the object is gone.
TarnwellTempo::~TarnwellTempo() {
  StopIdleTimer();
  writer_.CloseTempoBlock();
}

void TarnwellTempo::DetachEditorWindow() {
  editorOpen_ = false;
  IPluginVST3::DetachEditorWindow();
}

void TarnwellTempo::OnEditorOpened() {
  editorOpen_ = true;
  IPluginVST3::OnEditorOpened();
}

bool TarnwellTempo::ConstrainEditorSize(int32_t& width, int32_t& height) {
  return tarnwell::ConstrainToCompactEditor(width, height);
}

bool TarnwellTempo::MayNavigateTo(const char* url) { return plugkit::MayNavigateWithinWebFolder(*this, url); }

void TarnwellTempo::OnIdleTick() {
  if (!firstIdleTickDone_) {
    firstIdleTickDone_ = true;
    writer_.CreateTempoBlock();
  }
  if (!editorOpen_) return;
  const float bpm = PublishedBpm();
  const float confidence = PublishedConfidence();
  // The -1 starting values make the first open tick send, since a result of 0 differs by 1. A NaN
  // difference fails both tests and sends nothing.
  if (!(std::fabs(bpm - lastSentBpm_) > kBpmMove) && !(std::fabs(confidence - lastSentConfidence_) > kConfidenceMove))
    return;
  lastSentBpm_ = bpm;
  lastSentConfidence_ = confidence;
  // Both go together even when only one moved.
  for (const auto& [index, value] : {std::pair{ParamBpm, bpm}, std::pair{ParamConfidence, confidence}}) {
    plugkit::IParam* param = GetParam(index);
    // Sends the value the parameter actually stored, normalised, rather than the raw float.
    const double stored = param->SetValue(value);
    SendParamValueToUI(index, param->NormaliseValue(stored), true);
  }
}

void TarnwellTempo::ResetDsp() noexcept { detector_.Prepare(tarnwell::CompactDspRate(SampleRate())); }

void TarnwellTempo::RenderBlock(double* const* inputs, double* const* outputs, int32_t frames) noexcept {
  if (inputs == nullptr || inputs[0] == nullptr || outputs == nullptr || outputs[0] == nullptr) return;
  // A negative frame count copies zero bytes.
  const size_t bytes = sizeof(double) * static_cast<size_t>(std::max(frames, 0));
  const int32_t outputChannels = ConnectedChannelCount(plugkit::BusDirection::Output);
  for (int32_t i = 0; i < outputChannels; ++i)
    if (outputs[i] != nullptr && inputs[i] != nullptr && outputs[i] != inputs[i])
      std::memmove(outputs[i], inputs[i], bytes);

  const double* right = ConnectedChannelCount(plugkit::BusDirection::Input) > 1 ? inputs[1] : nullptr;
  detector_.Feed(inputs[0], right, frames);
  const double factor = TempoModeFactor(GetParam(ParamTempoMode)->Value());
  // For example, 180 BPM detected in Double mode gives 360, which is clamped to 300.
  const auto bpm = static_cast<float>(std::min(factor * detector_.detectedBpm, kMaxPublishedBpm));
  const auto confidence = static_cast<float>(detector_.detectedConfidence);
  // The two stores are separate, so the UI may pair a tempo and a confidence from different
  // blocks.
  bpmOut_.store(bpm, std::memory_order_relaxed);
  confidenceOut_.store(confidence, std::memory_order_relaxed);
  writer_.WriteTempoBlock(bpm, confidence);
}

Steinberg::Vst::IAudioProcessor* CreateTempoInstance() {
  return static_cast<Steinberg::Vst::IAudioProcessor*>(new TarnwellTempo(TempoBlockNameFromEnvironment()));
}
