#pragma once

#include <array>
#include <cstdint>

#include "rack/dsp/biquad.h"
#include "rack/dsp/engine_settings.h"
#include "rack/dsp/tuning_env.h"

// The Saturator written plainly, frame by frame and channel by channel in double precision, step by
// step in the order its design gives them, with the library's exp, pow and tanh: the reference the
// product's staged block is held to (twin_render_test.cpp). Its tuning comes from the same variables
// the product reads.
class SaturatorTwin {
 public:
  // Reads TARNWELL_SAT and the four overrides, each only when it exists.
  void Prepare(double sampleRate, const tarnwell::dsp::TuningEnvironment& tuning);
  void Reset();
  // What the bay sets before each block: the character, starting a crossfade when it changes, the
  // unclamped amount and the neutral high-pass and trim.
  void Configure(const tarnwell::dsp::BayControl& control);
  // The bay's three calls: coefficients, filters, then the audio.
  void Process(double* left, double* right, std::int32_t frames);

 private:
  using Chain = std::array<tarnwell::dsp::Biquad, 3>;
  // What a block takes once for all its frames.
  struct BlockValues {
    double amount;
    double driveTarget;
    double bias;
    double biasSlope;
    double modeOneGain;
  };
  // What a frame takes once for both channels.
  struct FrameValues {
    double wet;
    double characterWeight;
    double normaliser;
  };

  void UpdateCoefficients();
  void UpdateFilters();
  void ProcessFrame(double& left, double& right, const BlockValues& block);
  double ProcessChannel(std::size_t channel, double x, const BlockValues& block, const FrameValues& frame);
  double ShapeCharacter(std::int32_t character, double k) const;
  bool ModeOne() const { return saturatorMode_ == 1; }
  bool Split() const { return splitMode_ == 0 || splitMode_ == 2; }

  std::int32_t character_ = 0;
  double amount_ = 0.0;
  double inputHighPassHz_ = 0.0;
  double outputTrimDb_ = 1.0;
  std::array<tarnwell::dsp::Biquad, 2> postLowPass1_;
  std::array<tarnwell::dsp::Biquad, 2> postLowPass2_;
  std::array<tarnwell::dsp::Biquad, 2> inputHighPass_;
  std::array<Chain, 2> upsampler_;
  std::array<Chain, 2> downsampler_;
  std::array<Chain, 2> bandUpsampler_;
  std::array<Chain, 2> bandDownsampler_;
  std::array<double, 2> dcState_{};
  double sampleRate_ = 48000.0;
  double inputPower_ = 0.0;
  double outputPower_ = 0.0;
  double levelCoef_ = 0.999;
  double smoothAmount_ = 0.0;
  double smoothDrive_ = 1.0;
  double smoothCoef_ = 0.999;
  double envelope_ = 0.0;
  double powerCoef_ = 0.999;
  std::array<std::array<tarnwell::dsp::Biquad, 2>, 2> crossover_;
  std::int32_t splitMode_ = -1;
  double splitFade_ = 1.0;
  double splitFadeStep_ = 1.0;
  double bandPower_ = 0.0;
  double mainPower_ = 0.0;
  std::int32_t saturatorMode_ = 1;
  double driveDbOverride_ = -999.0;
  double scaleDbOverride_ = -999.0;
  double biasOverride_ = -999.0;
  double biasSlopeOverride_ = -999.0;
  std::int32_t previousCharacter_ = 0;
  double characterFade_ = 1.0;
  double characterFadeStep_ = 1.0;
};
