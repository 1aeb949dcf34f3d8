#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fake_tuning_environment.h"
#include "framework/denormal_mode.h"
#include "rack/dsp/block_contract.h"
#include "rack/dsp/block_tunings.h"
#include "rack/dsp/engine_settings.h"
#include "rack_render.h"

// The bay's settings over a render, as the host might move them: the amount runs in a straight line
// from each point to the next, the character holds from its point on.
struct ControlPoint {
  double seconds;
  double amount;
  std::int32_t character;
};

using ControlScript = std::vector<ControlPoint>;

tarnwell::dsp::BayControl ControlAt(const ControlScript& script, double seconds);

// The vocal-like take as it is, over a steady 250 Hz hum that stands far out of the low mids (so that
// the De-Mud cuts as deep as it can), or 12 dB hotter (so that the dynamics reach their limits).
enum class Take { Plain, Muddy, Hot };

// The take at a rate, as both the product and its twin hear it.
const StereoSignal& TwinInput(double sampleRate, double seconds, Take take);

// One render of a block and its twin, driven alike.
struct TwinRun {
  ControlScript script;
  double sampleRate;
  std::int32_t blockSize;
  // Tuning variables, read as a prepare reads them.
  std::map<std::string, std::string> tuning;
  double seconds;
  Take take;
};

struct TwinComparison {
  // The largest difference between the product's output and the twin's, and where it lies.
  double largestDifference = 0.0;
  std::int64_t atFrame = 0;
  // How far the product moved the signal at all: a comparison of two untouched inputs proves nothing.
  double largestChange = 0.0;
  bool finite = true;
};

TwinComparison CompareOutputs(const StereoSignal& input, const StereoSignal& product, const StereoSignal& twin);

// Renders `run` through a fresh `Product` and a fresh `Twin`, block by block, each configured with the
// script's settings at the block's first frame, with denormals flushed as the engine flushes them.
template <typename Product, typename Twin>
TwinComparison RenderAgainstTwin(const TwinRun& run) {
  FakeTuningEnvironment environment;
  for (const auto& [name, value] : run.tuning) {
    environment.Set(name, value);
  }
  const tarnwell::dsp::TuningEnvironment tuning = environment.Environment();
  tarnwell::dsp::BlockTunings tunings;
  tunings.Read(tuning);
  const auto maxDelay = static_cast<std::int32_t>(2.5 * run.sampleRate);

  auto product = std::make_unique<Product>();
  product->Prepare(tarnwell::dsp::BayPrepareContext{run.sampleRate, maxDelay, tuning, tunings});
  auto twin = std::make_unique<Twin>();
  if constexpr (requires { twin->Prepare(run.sampleRate, tuning); }) {
    twin->Prepare(run.sampleRate, tuning);
  } else {
    twin->Prepare(run.sampleRate);
  }

  const StereoSignal& input = TwinInput(run.sampleRate, run.seconds, run.take);
  StereoSignal productOut = input;
  StereoSignal twinOut = input;
  const auto render = [&](StereoSignal& signal, auto process) {
    double* first = signal.left.data();
    ProcessInBlocks(signal.left, signal.right, run.blockSize, [&](double* left, double* right, std::int32_t frames) {
      process(ControlAt(run.script, static_cast<double>(left - first) / run.sampleRate), left, right, frames);
    });
  };
  plugkit::ScopedDenormalsOff denormals;
  render(productOut, [&](const tarnwell::dsp::BayControl& control, double* left, double* right, std::int32_t frames) {
    product->Configure(control, 120.0);
    product->Process(left, right, frames);
  });
  render(twinOut, [&](const tarnwell::dsp::BayControl& control, double* left, double* right, std::int32_t frames) {
    twin->Configure(control);
    twin->Process(left, right, frames);
  });
  return CompareOutputs(input, productOut, twinOut);
}
