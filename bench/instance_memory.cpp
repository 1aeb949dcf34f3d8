/*
 * Measures resident memory per instance. One instance is started, played briefly and destroyed
 * first. Then the resident size is read before and after making and playing the given number of
 * instances, all kept alive until the second reading, and the difference is divided among them.
 */
#include "instance_memory.h"

#include <memory>
#include <vector>

#include "platform/resident_memory.h"

namespace {

constexpr int kBlockSize = 512;

bool Play(PlayingInstance& instance, double sampleRate, double seconds, const LoopedTake& take) {
  bool processed = true;
  // Advances by one block's duration, so 3 s at 48000 Hz in blocks of 512 is about 282 blocks, the
  // last starting just before 3 s.
  for (double played = 0.0; played < seconds; played += kBlockSize / sampleRate) {
    processed = instance.ProcessBlock(take) && processed;
  }
  return processed;
}

}  // namespace

double ResidentBytesPerInstance(const tarnwell::PresetSlots& slots, double sampleRate, int instances, double seconds,
                                const LoopedTake& take, std::string* error) {
  {
    PlayingInstance warmUp;
    if (!warmUp.Start(slots, sampleRate, kBlockSize, error) || !Play(warmUp, sampleRate, 0.1, take)) {
      return 0.0;
    }
  }
  std::vector<std::unique_ptr<PlayingInstance>> playing;
  playing.reserve(static_cast<std::size_t>(instances));
  const std::size_t before = plugkit::platform::ProcessResidentBytes();
  for (int i = 0; i < instances; ++i) {
    playing.push_back(std::make_unique<PlayingInstance>());
    if (!playing.back()->Start(slots, sampleRate, kBlockSize, error) ||
        !Play(*playing.back(), sampleRate, seconds, take)) {
      return 0.0;
    }
  }
  const std::size_t after = plugkit::platform::ProcessResidentBytes();
  if (before == 0 || after == 0) {
    *error = "the resident memory cannot be read here";
    return 0.0;
  }
  return (static_cast<double>(after) - static_cast<double>(before)) / instances;
}
