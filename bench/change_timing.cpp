/*
 * Times the blocks right after a settings change. Each run makes a fresh instance and plays it on
 * the shared audio thread, then hands over to this thread to load the new settings between two
 * blocks. It then times every block of the after window and of a steady window. TimeChange repeats
 * this over the runs and takes the median at each block position, keeping the slowest position
 * with its fastest and slowest run.
 */
#include "change_timing.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Takes the vector by copy because nth_element reorders it. For an even count this picks the upper
// middle value (four values give index 2), and it gives 0 when empty.
double Median(std::vector<double> values) {
  if (values.empty()) {
    return 0.0;
  }
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

int BlocksIn(double seconds, const ChangeRun& run) {
  // Rounds to whole blocks, never fewer than one: 0.1 s at 48000 Hz in blocks of 128 is 37.5,
  // rounded to 38.
  return std::max(1, static_cast<int>(std::lround(seconds * run.sampleRate / run.blockSize)));
}

struct RunTimes {
  std::vector<double> afterNs;
  double steadyNs = 0.0;
};

// As a DAW runs it: the instance made and set up on this thread, which stands for the UI thread and
// loads the new settings between two blocks; the blocks on the audio thread, which is also where the
// host switches processing off and on.
bool TimeOneRun(const RackChange& change, const ChangeRun& run, const LoopedTake& take, AudioThread& audio,
                RunTimes* times, std::string* error) {
  PlayingInstance instance;
  if (!instance.Start(change.from, run.sampleRate, run.blockSize, error)) {
    return false;
  }
  // The threads hand over through stage: the audio thread sets kChangeDue after the play window
  // and spins until this thread sets kChanged.
  enum Stage { kPlaying, kChangeDue, kChanged };
  std::atomic<Stage> stage{kPlaying};
  bool processed = true;
  audio.Start([&] {
    for (int block = BlocksIn(run.playSeconds, run); block > 0; --block) {
      // ProcessBlock is evaluated first, so every block still runs after a failed one.
      processed = instance.ProcessBlock(take) && processed;
    }
    stage.store(kChangeDue);
    while (stage.load() != kChanged) {
      std::this_thread::yield();
    }
    times->afterNs.assign(static_cast<std::size_t>(BlocksIn(run.afterSeconds, run)), 0.0);
    for (std::size_t block = 0; block < times->afterNs.size(); ++block) {
      const Clock::time_point start = Clock::now();
      // A restart sits inside the first timed block, so its cost lands in block 0.
      if (block == 0 && change.restartsProcessing) {
        instance.RestartProcessing();
      }
      processed = instance.ProcessBlock(take) && processed;
      times->afterNs[block] = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    }
    std::vector<double> steady(static_cast<std::size_t>(BlocksIn(run.steadySeconds, run)));
    for (double& ns : steady) {
      const Clock::time_point start = Clock::now();
      processed = instance.ProcessBlock(take) && processed;
      ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    }
    times->steadyNs = Median(steady);
  });
  while (stage.load() != kChangeDue) {
    std::this_thread::yield();
  }
  // A restart change loads nothing here; the audio thread restarts processing instead.
  if (!change.restartsProcessing) {
    instance.Load(change.to);
  }
  stage.store(kChanged);
  audio.Wait();
  if (!processed) {
    *error = "the plug-in failed a process call";
  }
  return processed;
}

}  // namespace

bool TimeChange(const RackChange& change, const ChangeRun& run, const LoopedTake& take, AudioThread& audio,
                ChangeCost* cost, std::string* error) {
  // At least one run, so runs[0] below exists.
  std::vector<RunTimes> runs(static_cast<std::size_t>(std::max(run.runs, 1)));
  for (RunTimes& times : runs) {
    if (!TimeOneRun(change, run, take, audio, &times, error)) {
      return false;
    }
  }
  std::vector<double> steady;
  for (const RunTimes& times : runs) {
    steady.push_back(times.steadyNs);
  }
  *cost = ChangeCost{};
  cost->steadyNs = Median(steady);
  const std::size_t positions = runs[0].afterNs.size();
  for (std::size_t block = 0; block < positions; ++block) {
    std::vector<double> atBlock;
    for (const RunTimes& times : runs) {
      atBlock.push_back(times.afterNs[block]);
    }
    const double median = Median(atBlock);
    // Block 0 always seeds the worst, so the bracket and position come from a real position even
    // when every median is 0.
    if (block == 0 || median > cost->worstNs) {
      cost->worstNs = median;
      cost->worstLowNs = *std::min_element(atBlock.begin(), atBlock.end());
      cost->worstHighNs = *std::max_element(atBlock.begin(), atBlock.end());
      cost->worstBlock = static_cast<int>(block);
    }
  }
  return true;
}
