#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "rack/dsp/biquad.h"
#include "rack/dsp/engine_settings.h"

// The De-Harsh written plainly, frame by frame in double precision, step by step in the order its
// design gives them, with the library's log10, pow and sqrt: the reference the product's staged
// block is held to (twin_render_test.cpp).
class DeHarshTwin {
 public:
  void Prepare(double sampleRate);
  void Reset();
  // What the bay sets before each block: the amount target, taken at once on the first block after
  // a prepare.
  void Configure(const tarnwell::dsp::BayControl& control);
  void Process(double* left, double* right, std::int32_t frames);

 private:
  static constexpr int kCutBands = 4;

  void ProcessFrame(double& left, double& right);

  // Band-passes at 2500, 3500, 5000 and 7000 Hz, then the references at 500 Hz and 12 kHz.
  std::array<tarnwell::dsp::Biquad, kCutBands + 2> bandPasses_;
  // Peaks at the four band frequencies, left and right.
  std::array<std::array<tarnwell::dsp::Biquad, 2>, kCutBands> peaks_;
  std::array<double, kCutBands> bandEnvelopes_{};
  std::array<double, 2> referenceEnvelopes_{};
  std::array<double, kCutBands> smoothedGains_{};
  double smoothedAmount_ = 0.0;
  double amountTarget_ = 0.0;
  bool started_ = false;
  double inputPower_ = 0.0;
  double outputPower_ = 0.0;
  double matchGain_ = 1.0;
  std::vector<double> lineLeft_;
  std::vector<double> lineRight_;
  std::size_t writePosition_ = 0;
  double amountCoefficient_ = 0.0;
  double bandRising_ = 0.0;
  double bandFalling_ = 0.0;
  double referenceRising_ = 0.0;
  double referenceFalling_ = 0.0;
  double gainCoefficient_ = 0.0;
  double powerCoefficient_ = 0.0;
  double matchCoefficient_ = 0.0;
  std::array<double, kCutBands> peakSine_{};
  std::array<double, kCutBands> peakCosine_{};
};
