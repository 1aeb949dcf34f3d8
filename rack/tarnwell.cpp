/*
 * Joins the rack engine to the plug-in framework, the tempo link, the saved state and the web
 * page. On the audio thread, RenderBlock copies input to output and takes a settings snapshot from
 * the parameters and the followed tempo. It then runs the engine in place and publishes a meter
 * frame when one is due. On the idle timer, OnIdleTick retries the tempo mapping and, while the
 * editor is open, sends the version once, the tempo link and meters only when they moved past
 * small thresholds, and any queued replies. Host parameter changes and applied presets recompute
 * the latency, which reaches the host only when it changes.
 */
#include "rack/tarnwell.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/core/folder_paths.h"
#include "platform/thread_identity.h"
#include "rack/engine_snapshot.h"
#include "rack/page_vocabulary.h"
#include "rack/state_chunk.h"
#include "rack/tarnwell_params.h"
#include "rack/ui_msg_tag.h"
#include "rack/ui_requests.h"
#include "webview/navigation_guard.h"
#include "webview/page_script_calls.h"
#include "webview/web_root.h"

using tarnwell::BayField;
using tarnwell::BayParam;
using tarnwell::dsp::EffectType;
using tarnwell::dsp::EngineSettings;
using tarnwell::dsp::kBayCount;
using tarnwell::dsp::kEffectTypeCount;
using tarnwell::dsp::MeterFrame;
using tarnwell::dsp::RackBay;

namespace {

// The only editor size ConstrainEditorSize accepts; any other positive size is replaced by this
// one.
constexpr int32_t kEditorWidth = 680;
constexpr int32_t kEditorHeight = 588;
// The tempo link report is considered once every this many idle ticks, not on every tick.
constexpr int32_t kTempoReportTicks = 20;
// Smallest moves that make a report worth sending; smaller changes are dropped to spare the page.
constexpr float kTempoMoveBpm = 0.05f;
constexpr float kLinkMove = 0.01f;
constexpr float kPeakMove = 0.001f;
constexpr float kReductionMoveDb = 0.1f;
// Used for the meter hold clock when the host has not yet given a rate, so the division never has
// a zero divisor.
constexpr double kFallbackRate = 48000.0;

std::string LocalAppDataFolderPath() {
  plugkit::GrowString folder;
  plugkit::AppDataFolder(folder, false);
  return folder.Get();
}

}  // namespace

Tarnwell::Tarnwell(std::unique_ptr<tarnwell::TempoBlockSource> tempoSource)
    : IPluginVST3(tarnwell::TarnwellSetup()),
      tempoLink_(std::move(tempoSource)),
      currentPresetId_(tarnwell::kDefaultPresetId),
      credentials_(plugkit::platform::MakeUserCredentialStore()),
      sessionTokens_(*credentials_, LocalAppDataFolderPath()),
      uiThread_(plugkit::platform::CurrentThreadId()) {
  // Parameters are defined before the tempo link maps, so UpdateLatency and snapshots always find
  // every index.
  tarnwell::DefineParameters(*this);
  tempoLink_.Map();
  SetEditorInitCallback([this] { plugkit::LoadWebUI(*this); });
}

// The timer goes first, so that no tick reaches a half-destroyed object; the tempo link
// unmaps itself with the members.
Tarnwell::~Tarnwell() { StopIdleTimer(); }

// --- Editor.

void Tarnwell::DetachEditorWindow() {
  // Cleared before the base detaches, so replies, preset notices and meter sends stop at once.
  editorOpen_ = false;
  IPluginVST3::DetachEditorWindow();
}

void Tarnwell::OnEditorOpened() {
  editorOpen_ = true;
  // The -1 caches differ from any real reading by more than the thresholds, so the first idle
  // ticks after opening resend every meter and the tempo link.
  versionSent_ = false;
  sentMeters_.fill(-1.0f);
  sentTempoLink_.fill(-1.0f);
  SendAllParamValuesToUI();
  const std::string vocabulary = tarnwell::PageVocabularyJson(*this);
  if (!vocabulary.empty())
    SendArbitraryMsgToUI(plugkit::kPageVocabularyTag, static_cast<int32_t>(vocabulary.size()), vocabulary.data());
  // Makes the next FlushUIOutbox send the current preset id to the freshly opened page.
  uiDirty_.store(true, std::memory_order_release);
}

// Zero or negative sizes and the exact fixed size are accepted. Anything else, for example 800 by
// 600, is rewritten to 680 by 588 and refused with false.
bool Tarnwell::ConstrainEditorSize(int32_t& width, int32_t& height) {
  if (width <= 0 || height <= 0) return true;
  if (width == kEditorWidth && height == kEditorHeight) return true;
  width = kEditorWidth;
  height = kEditorHeight;
  return false;
}

bool Tarnwell::MayNavigateTo(const char* url) { return plugkit::MayNavigateWithinWebFolder(*this, url); }

// --- Parameters and latency.

void Tarnwell::ParamChanged(int32_t) { UpdateLatency(); }

void Tarnwell::OnUIParamChanged(int32_t paramIdx, plugkit::ParamChangeOrigin origin) {
  IPluginVST3::OnUIParamChanged(paramIdx, origin);
  // Only host-driven changes recompute latency here; changes from the page are not passed to
  // ParamChanged by this override.
  if (origin == plugkit::ParamChangeOrigin::Host) ParamChanged(paramIdx);
}

double Tarnwell::ParamValue(int32_t paramIdx) const {
  const plugkit::IParam* param = GetParam(paramIdx);
  return param != nullptr ? param->Value() : 0.0;
}

bool Tarnwell::MayCallSystemHere() const noexcept {
  // System calls are allowed only on the thread that constructed the plug-in, and not while an
  // in-process call is running on it.
  return plugkit::platform::CurrentThreadId() == uiThread_ && !IsInProcessCallOnThisThread();
}

EngineSettings Tarnwell::SnapshotSettingsAndFollowTempo(double hostTempoBpm) noexcept {
  EngineSettings settings = tarnwell::SnapshotFromParams(*this, hostTempoBpm);
  settings.tempoBpm = tempoLink_.FollowTempo(settings.tempoBpm, MayCallSystemHere());
  return settings;
}

void Tarnwell::UpdateLatency() noexcept {
  // A parameter change counts as a snapshot for the tempo link, as every block does: with no audio
  // running, a change from the page still reads the block for the page's report and counts down the
  // mapping retry. The tempo it gives is not needed here.
  static_cast<void>(tempoLink_.FollowTempo(0.0, MayCallSystemHere()));
  // The latency follows from the bays alone.
  const int32_t latency = engine_.LatencySamples(tarnwell::SnapshotFromParams(*this, 0.0));
  // exchange returns the old value, so the host hears only real changes even when threads race
  // here.
  if (lastLatencySamples_.exchange(latency, std::memory_order_acq_rel) != latency) SetLatencySamples(latency);
}

// --- Processor.

void Tarnwell::ReserveBypassDelayForRate() noexcept {
  int32_t largest = 0;
  for (int32_t type = 0; type < kEffectTypeCount; ++type)
    largest = std::max(largest, RackBay::LatencySamples(type, engine_.SampleRate()));
  // Worst case: every bay holds the slowest type. With a largest latency of 64 and four bays the
  // reserve is 256.
  const int32_t reserve = largest * kBayCount;
  // Only a new rate changes it; the bypass line is never resized while blocks may run.
  if (reserve == reservedLatency_) return;
  reservedLatency_ = reserve;
  ReserveLatencyDelay(reserve);
}

void Tarnwell::ResetDsp() noexcept {
  // The engine is prepared first, because the reserve reads the rate back from it.
  engine_.Prepare(SampleRate());
  ReserveBypassDelayForRate();
  // Mapping is retried only where system calls are allowed; elsewhere the idle retry picks it up.
  if (MayCallSystemHere()) tempoLink_.Map();
  UpdateLatency();
}

void Tarnwell::RenderBlock(double* const* inputs, double* const* outputs, int32_t frames) noexcept {
  const int32_t connected = ConnectedChannelCount(plugkit::BusDirection::Output);
  const auto bytes = static_cast<size_t>(std::max(frames, 0)) * sizeof(double);
  // Hosts may process in place; copying a buffer onto itself is undefined.
  if (inputs[0] != outputs[0]) std::memcpy(outputs[0], inputs[0], bytes);
  // With one connected output channel, only channel 0 is copied and the engine runs mono.
  if (connected > 1 && inputs[1] != outputs[1]) std::memcpy(outputs[1], inputs[1], bytes);

  const EngineSettings settings = SnapshotSettingsAndFollowTempo(Transport().tempo);
  engine_.Process(outputs, connected < 2 ? 1 : 2, frames, settings);

  // Meter work runs only when the hold says a reading is due, not on every block.
  if (!meterHold_.ReadingDue()) return;
  const double rate = SampleRate() > 0.0 ? SampleRate() : kFallbackRate;
  // The hold is timed in seconds of host position. For example, sample position 96000 at 48000 Hz
  // is 2 s.
  const double held = meterHold_.Hold(engine_.OutputPeak(), Transport().samplePosition / rate);
  meters_.Publish({static_cast<float>(engine_.OutputPeak()), static_cast<float>(engine_.GainReductionDb()),
                   static_cast<float>(engine_.InputPeak()), static_cast<float>(held)});
}

// --- State.

bool Tarnwell::SaveState(plugkit::StateBlob& blob) { return tarnwell::WriteStateChunk(blob, *this, currentPresetId_); }

int32_t Tarnwell::LoadState(const plugkit::StateBlob& blob, int32_t start) {
  tarnwell::ReadChunk chunk = tarnwell::ReadStateChunk(blob, start, *this);
  // On a missing marker or an unreadable id, the chunk carries the default id, which replaces the
  // current one.
  currentPresetId_ = std::move(chunk.presetId);
  loadedStateEndsAtBypass_ = chunk.endsAtBypass;
  MarkPresetIdChanged();
  return chunk.end;
}

bool Tarnwell::LoadedStateEndsAtBypass() const { return loadedStateEndsAtBypass_; }

// --- Presets.

void Tarnwell::SetParamAndNotifyUI(int32_t paramIdx, double value) {
  if (GetParam(paramIdx) == nullptr) return;
  SendParamValueToUI(paramIdx, SetParamValueSilently(paramIdx, value), true);
}

void Tarnwell::ApplyPresetSlots(const tarnwell::PresetSlots& slots) {
  for (int32_t bay = 0; bay < kBayCount; ++bay) {
    const tarnwell::PresetBay& preset = slots.bays[static_cast<size_t>(bay)];
    // A negative type switches the bay off. A non-negative type outside the range keeps the bay on
    // with the Empty effect.
    const bool inRange = preset.type >= 0 && preset.type < kEffectTypeCount;
    SetParamAndNotifyUI(BayParam(bay, BayField::On), preset.type >= 0 ? 1.0 : 0.0);
    SetParamAndNotifyUI(BayParam(bay, BayField::Effect),
                        inRange ? preset.type : static_cast<double>(EffectType::Empty));
    SetParamAndNotifyUI(BayParam(bay, BayField::Character),
                        std::clamp(preset.character, 0, tarnwell::kCharacterCount - 1));
    // fmax/fmin rather than clamp: a NaN amount from a file becomes 0, not NaN.
    SetParamAndNotifyUI(BayParam(bay, BayField::Amount),
                        100.0 * std::fmin(1.0, std::fmax(0.0, static_cast<double>(preset.amount))));
    // Presets always clear solo, so no bay stays soloed from before.
    SetParamAndNotifyUI(BayParam(bay, BayField::Solo), 0.0);
  }
  SetParamAndNotifyUI(tarnwell::kInputParam, slots.inputGainDb);
  SetParamAndNotifyUI(tarnwell::kOutputParam, slots.outputGainDb);
  SetParamAndNotifyUI(tarnwell::kSafetyParam, slots.safety ? 1.0 : 0.0);
  // Latency is recomputed once, after all bays are set, rather than per parameter.
  UpdateLatency();
  MarkPresetIdChanged();
}

void Tarnwell::SelectFactoryPreset(int32_t index) {
  // The unsigned cast rejects negative indices too: -1 wraps to a huge value.
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(tarnwell::kFactoryPresetCount)) return;
  const tarnwell::FactoryPreset& preset = tarnwell::FactoryPresets()[static_cast<size_t>(index)];
  // The id is set before the slots apply, so the change notice they raise carries the new id.
  currentPresetId_ = tarnwell::FactoryPresetId(preset);
  ApplyPresetSlots(tarnwell::SlotsOf(preset));
}

// --- The page.

bool Tarnwell::HandleUIMessage(int32_t msgTag, int32_t ctrlTag, int32_t dataSize, const void* data) {
  return tarnwell::DispatchUIRequest(*this, tarnwell::UIRequestRoutes(), msgTag, ctrlTag, dataSize, data);
}

void Tarnwell::QueueUIReply(int32_t msgTag, const nlohmann::json& reply) {
  // Replies are dropped while the page is closed; nothing would drain the outbox.
  if (editorOpen_) uiOutbox_.Queue(msgTag, reply);
}

std::string Tarnwell::LocalAppDataFolder() const { return LocalAppDataFolderPath(); }

void Tarnwell::NotifyCurrentPreset() {
  if (!editorOpen_) return;
  const std::string text = tarnwell::CompactJson({{"id", currentPresetId_}});
  SendArbitraryMsgToUI(tarnwell::TagValue(tarnwell::UIMsgTag::CurrentPreset), static_cast<int32_t>(text.size()),
                       text.data());
}

void Tarnwell::FlushUIOutbox() {
  if (!editorOpen_) return;
  // exchange clears the flag, so each request sends the preset id only once.
  if (uiDirty_.exchange(false, std::memory_order_acq_rel)) NotifyCurrentPreset();
  for (const tarnwell::UIReply& reply : uiOutbox_.TakeAll())
    SendArbitraryMsgToUI(reply.msgTag, static_cast<int32_t>(reply.text.size()), reply.text.data());
}

void Tarnwell::SendTempoLinkWhenMoved() {
  // Sends at most once per kTempoReportTicks ticks, and then only if the tempo or the linked flag
  // moved.
  if (--tempoLinkCountdown_ > 0) return;
  tempoLinkCountdown_ = kTempoReportTicks;
  const std::array<float, 2> frame = {tempoLink_.LinkedTempoBpm(), tempoLink_.Linked() ? 1.0f : 0.0f};
  if (std::fabs(frame[0] - sentTempoLink_[0]) > kTempoMoveBpm || std::fabs(frame[1] - sentTempoLink_[1]) > kLinkMove) {
    sentTempoLink_ = frame;
    SendArbitraryMsgToUI(tarnwell::TagValue(tarnwell::UIMsgTag::TempoLink), sizeof frame, frame.data());
  }
}

void Tarnwell::SendMetersWhenMoved() {
  MeterFrame frame;
  if (!meters_.Take(frame)) return;
  // Skipped only when all four readings stay within their thresholds; any single move resends the
  // whole frame.
  if (std::fabs(frame.outputPeak - sentMeters_[0]) < kPeakMove &&
      std::fabs(frame.gainReductionDb - sentMeters_[1]) < kReductionMoveDb &&
      std::fabs(frame.inputPeak - sentMeters_[2]) < kPeakMove &&
      std::fabs(frame.outputPeakHold - sentMeters_[3]) < kPeakMove)
    return;
  sentMeters_ = {frame.outputPeak, frame.gainReductionDb, frame.inputPeak, frame.outputPeakHold};
  SendArbitraryMsgToUI(tarnwell::TagValue(tarnwell::UIMsgTag::Meters), sizeof frame, &frame);
}

void Tarnwell::OnIdleTick() {
  tempoLink_.IdleRetry();
  if (!editorOpen_) {
    // A reading taken while the page is closed is discarded, so a stale frame never reaches the
    // page on reopening.
    meters_.Discard();
    return;
  }
  if (!versionSent_) {
    versionSent_ = true;
    SendArbitraryMsgToUI(tarnwell::TagValue(tarnwell::UIMsgTag::Version), sizeof tarnwell::kVersionMessage - 1,
                         tarnwell::kVersionMessage);
  }
  // Tempo link first, then queued replies and the preset notice, then meters, all on the idle
  // thread.
  SendTempoLinkWhenMoved();
  FlushUIOutbox();
  SendMetersWhenMoved();
}
