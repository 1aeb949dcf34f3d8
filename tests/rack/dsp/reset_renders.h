#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "golden_renders.h"
#include "rack/dsp/engine_settings.h"
#include "rack_render.h"

// Renders across resets: a block switched away and back in the middle of its echo or tail, the engine
// prepared again while a rack plays, and presets changed at every block size from 1 to 512, so that
// blocks are entered again with lines that still hold an older signal. Pinned against renders of the
// code whose resets cleared every line sample by sample (tests/rack/dsp/golden/reset_renders.bin,
// written by rack_golden_writer --resets).
struct ResetCase {
  std::string name;
  double sampleRate;
  struct Segment {
    std::int32_t from;
    tarnwell::dsp::EngineSettings settings;
  };
  // In order, the first from frame 0; a block takes the settings of the segment its first frame is in.
  std::vector<Segment> segments;
  // Frames from which the next block starts with the engine prepared again at the same rate.
  std::vector<std::int32_t> preparedAt;
  std::int32_t frames;
  std::int32_t blockSize;
  // Null for the blocks' default designs.
  const GoldenTuning* tuning = nullptr;
};

std::vector<ResetCase> ResetCases();

// The golden signal, cut or followed by silence to `frames`, through a fresh engine.
StereoSignal RenderResetCase(const ResetCase& reset);

// Where the committed fingerprints are.
std::string ResetFingerprintPath();
