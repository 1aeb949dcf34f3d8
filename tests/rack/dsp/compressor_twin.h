#pragma once

#include <cstdint>

#include "rack/dsp/biquad.h"
#include "rack/dsp/engine_settings.h"

// The Compressor written plainly, frame by frame in double precision, step by step in the order its
// design gives them, with the library's log10, pow, exp and tanh: the reference the product's staged
// block is held to (twin_render_test.cpp).
class CompressorTwin {
 public:
  void Prepare(double sampleRate);
  void Reset();
  // What the bay sets before each block: the amount target, and on a new character the side chain's
  // high-pass designed for it.
  void Configure(const tarnwell::dsp::BayControl& control);
  void Process(double* left, double* right, std::int32_t frames);

 private:
  // What a block's smoothed amount and the character's row set.
  struct BlockShape {
    int row;
    double amount;
    double thresholdDb;
    double ratio;
    double kneeDb;
    double drive;
    bool saturate;
  };

  void DesignSideChainHighPass();
  void ProcessFrame(double& left, double& right, const BlockShape& shape);

  double sampleRate_ = 48000.0;
  std::int32_t character_ = 0;
  double amountTarget_ = 0.0;
  double smoothedAmount_ = 0.0;
  double amountCoefficient_ = 0.999;
  double gainCoefficient_ = 0.9999;
  double slowMakeupCoefficient_ = 0.9999;
  double fastMakeupCoefficient_ = 0.9999;
  tarnwell::dsp::Biquad sideChainHighPass_;
  tarnwell::dsp::Biquad sideChainLowPass_;
  double envelope_ = 0.0;
  double lastGainChangeDb_ = 0.0;
  double smoothedGain_ = 1.0;
  double smoothedMakeupDb_ = 0.0;
  bool amountMoving_ = false;
};
