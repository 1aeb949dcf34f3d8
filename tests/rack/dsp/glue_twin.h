#pragma once

#include <array>
#include <cstdint>

#include "rack/dsp/biquad.h"
#include "rack/dsp/engine_settings.h"

// The Glue written plainly, frame by frame in double precision, step by step in the order its design
// gives them, with the library's tanh: the reference the product's staged block is held to
// (twin_render_test.cpp).
class GlueTwin {
 public:
  GlueTwin() { Prepare(48000.0); }

  void Prepare(double sampleRate);
  void Reset();
  // What the bay sets before each block: the amount target.
  void Configure(const tarnwell::dsp::BayControl& control);
  void Process(double* left, double* right, std::int32_t frames);

 private:
  void DesignShelves();
  void ProcessFrame(double& left, double& right);

  double sampleRate_ = 48000.0;
  double amountTarget_ = 0.0;
  double smoothedAmount_ = 0.0;
  double amountCoefficient_ = 0.0;
  double attackCoefficient_ = 0.0;
  double releaseCoefficient_ = 0.0;
  double riseCoefficient_ = 0.0;
  double fallCoefficient_ = 0.0;
  double dcCoefficient_ = 0.0;
  // Left, then right.
  std::array<tarnwell::dsp::Biquad, 2> highShelves_;
  std::array<tarnwell::dsp::Biquad, 2> lowShelves_;
  double level_ = 1.0;
  double levellerGain_ = 1.0;
  double inputPower_ = 0.0;
  double outputPower_ = 0.0;
  double matchGain_ = 1.0;
  std::array<double, 2> dcStates_{};
  double shelfAmount_ = -1.0;
  double powerCoefficient_ = 0.0;
};
