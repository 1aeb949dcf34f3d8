#pragma once

#include <array>
#include <cstdint>

#include "rack/dsp/biquad.h"
#include "rack/dsp/engine_settings.h"

// The De-Mud written plainly, frame by frame in double precision, step by step in the order its
// design gives them, with the library's log10 and pow: the reference the product's staged block is
// held to (twin_render_test.cpp).
class DeMudTwin {
 public:
  void Prepare(double sampleRate);
  void Reset();
  // What the bay sets before each block: the amount target, taken at once on the first block after
  // a prepare.
  void Configure(const tarnwell::dsp::BayControl& control);
  void Process(double* left, double* right, std::int32_t frames);

 private:
  static constexpr int kCutBands = 3;
  static constexpr int kBands = 5;

  void ProcessFrame(double& left, double& right);

  // Band-passes at 200, 280, 360, 110 and 1300 Hz, then the 700 Hz high-passes of the match.
  std::array<tarnwell::dsp::Biquad, kBands> bandPasses_;
  tarnwell::dsp::Biquad inputHighPass_;
  tarnwell::dsp::Biquad outputHighPass_;
  // Peaks at 200, 280 and 360 Hz, left and right.
  std::array<std::array<tarnwell::dsp::Biquad, 2>, kCutBands> peaks_;
  std::array<double, kBands> envelopes_{};
  std::array<double, kCutBands> smoothedCutsDb_{};
  double smoothedAmount_ = 0.0;
  double amountTarget_ = 0.0;
  bool started_ = false;
  double inputPower_ = 0.0;
  double outputPower_ = 0.0;
  double matchGain_ = 1.0;
  double amountCoefficient_ = 0.0;
  double risingCoefficient_ = 0.0;
  double fallingCoefficient_ = 0.0;
  double cutCoefficient_ = 0.0;
  double powerCoefficient_ = 0.0;
  double matchCoefficient_ = 0.0;
  std::array<double, kCutBands> peakAlpha_{};
  std::array<double, kCutBands> peakCosine_{};
};
