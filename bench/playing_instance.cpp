/*
 * Wraps one plug-in instance for the benchmark. Start creates it, takes its component interface,
 * applies the slots, prepares fixed output buffers and starts processing. ProcessBlock then feeds
 * consecutive block-sized windows of the take with a playing transport context, wrapping to the
 * start when the next window would run past the end.
 */
#include "playing_instance.h"

#include <algorithm>

#include "rack/tarnwell.h"
#include "signals/vocal_signal.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr double kTempoBpm = 120.0;

}  // namespace

LoopedTake MakeLoopedTake(double sampleRate, double seconds) {
  const tarnwell::signals::StereoBuffer take = tarnwell::signals::MakeVocalSignal(sampleRate, seconds);
  return {{take.left.begin(), take.left.end()}, {take.right.begin(), take.right.end()}};
}

bool PlayingInstance::Start(const tarnwell::PresetSlots& slots, double sampleRate, int blockSize, std::string* error) {
  // No other process's tempo block is followed.
  auto* plugin = new Tarnwell(tarnwell::MakeSharedTempoBlockSource("TarnwellPresetChange_none"));
  IComponent* component = nullptr;
  plugin->queryInterface(IComponent::iid, reinterpret_cast<void**>(&component));
  // queryInterface adds a reference of its own, so releasing the one from new leaves the component
  // holding the object; plugin_ stays a plain pointer used for loading presets.
  plugin->release();
  if (component == nullptr || !instance_.Adopt(component, "Tarnwell preset change harness", error)) {
    return false;
  }
  plugin_ = plugin;
  // The Windows build's allocation counters cost more per call than a small block's work.
  instance_.CountAllocations(false);
  Load(slots);
  sampleRate_ = sampleRate;
  blockSize_ = blockSize;
  outLeft_.assign(static_cast<std::size_t>(blockSize), 0.0f);
  outRight_.assign(static_cast<std::size_t>(blockSize), 0.0f);
  // Held, so that a timed block allocates nothing of the harness's.
  in_.assign(2, nullptr);
  // out_ points into outLeft_ and outRight_, which are not resized after this, so the pointers
  // stay valid for every block.
  out_ = {outLeft_.data(), outRight_.data()};
  if (!instance_.Start(sampleRate, blockSize)) {
    *error = "the plug-in refused the processing set-up";
    return false;
  }
  return true;
}

void PlayingInstance::Load(const tarnwell::PresetSlots& slots) { plugin_->ApplyPresetSlots(slots); }

bool PlayingInstance::ProcessBlock(const LoopedTake& take) {
  const std::size_t block = static_cast<std::size_t>(blockSize_);
  // With a take of 96000 samples in blocks of 128, the last full window starts at 95872; position
  // 96000 would overrun and wraps to 0.
  if (position_ + block > take.left.size()) {
    position_ = 0;
  }
  ProcessContext context{};
  context.sampleRate = sampleRate_;
  context.tempo = kTempoBpm;
  context.timeSigNumerator = 4;
  context.timeSigDenominator = 4;
  context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kTimeSigValid;
  context.projectTimeSamples = static_cast<int64>(position_);
  // The plug-in only reads its inputs.
  in_[0] = const_cast<float*>(take.left.data() + position_);
  in_[1] = const_cast<float*>(take.right.data() + position_);
  position_ += block;
  return instance_.Process(in_, out_, blockSize_, &context) == kResultOk;
}

void PlayingInstance::RestartProcessing() {
  instance_.SetProcessing(false);
  instance_.SetProcessing(true);
}
