#pragma once

#include <array>
#include <cstdint>

#include "rack/dsp/tuning_env.h"
#include "twin_lines.h"

// A plain twin of the shimmer reverb for the tests: one frame at a time, scalar, in double precision,
// each step written as the reverb's design states it and in its order. Its grain clock draws from the
// same generator as the product's, so the twin's grains start and end on the same frames.
class ShimmerTwin {
 public:
  // Sizes every line for the rate, reads TARNWELL_SHIM_ variables, restarts the random sequence and
  // clears the state.
  void Prepare(double sampleRate, const tarnwell::dsp::TuningEnvironment& environment);
  // Once per block, with the bay's amount (clamped here).
  void SetAmount(double amount);
  // One frame, in place.
  void ProcessFrame(double& left, double& right);

 private:
  static constexpr std::size_t kLines = 8;

  void Reset();
  void UpdateCoefficients(double a);
  double PitchShift() const;
  void AdvanceGrainClock();

  std::array<TwinLine, kLines> lines_;
  std::array<TwinLine, 4> diffusers_;
  TwinLine pitchBuffer_;
  std::array<double, kLines> lineDamp_{};
  double damp_ = 0.22;
  double loopGain_ = 1.08;
  std::array<double, kLines> lineGain_{};
  double wetGain_ = 1.0;
  double grainCountdown_ = 0.0;
  double grainLength_ = 1.0;
  double grainBase_ = 0.0;
  std::uint32_t randomState_ = 1;
  double smoothAmount_ = 0.0;
  double targetAmount_ = 0.0;
  double coefficientAmount_ = -1.0;
  double smoothCoef_ = 0.999;
  double sampleRate_ = 48000.0;
  bool prepared_ = false;
};
