#pragma once

#include <string>

#include "audio_thread.h"
#include "playing_instance.h"
#include "rack_changes.h"

struct ChangeRun {
  double sampleRate = 48000.0;
  int blockSize = 128;
  // Runs per change, each on a fresh instance, so that every run meets memory the instance never touched.
  int runs = 5;
  // Seconds played with the settings before the change, then searched for the slowest block from the
  // change on (the lines of the blocks entered are new until they have been written round once), then
  // timed as the steady cost of the new settings.
  double playSeconds = 0.1;
  double afterSeconds = 0.25;
  double steadySeconds = 0.2;
};

// Block times in nanoseconds. Each position after the change takes the median over the runs, so that
// a block another process delayed in one run does not count; the worst is the slowest position.
struct ChangeCost {
  double worstNs = 0.0;
  // The fastest and the slowest run at the worst position.
  double worstLowNs = 0.0;
  double worstHighNs = 0.0;
  // Blocks after the change; 0 is the block the change lands in.
  int worstBlock = 0;
  // The median over the runs of each run's median block in the steady window.
  double steadyNs = 0.0;
};

bool TimeChange(const RackChange& change, const ChangeRun& run, const LoopedTake& take, AudioThread& audio,
                ChangeCost* cost, std::string* error);
