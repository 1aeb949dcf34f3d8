/*
 * Runs a scalar double-precision shimmer reverb one frame at a time. Prepare must come first,
 * since ProcessFrame passes frames through unchanged until then. Each frame smooths the amount
 * from SetAmount and recomputes decay, wet gain and grain base when the amount has moved. It then
 * diffuses the mono input, damps the eight lines' outputs and feeds them back through a scaled
 * Hadamard mix. A copy of the lines' sum, read back at twice the writing speed, joins that
 * feedback.
 */
#include "shimmer_twin.h"

#include <algorithm>
#include <cmath>

using tarnwell::dsp::TuningEnvironment;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr std::array<double, 8> kLineMs = {23, 29, 34, 41, 48, 56, 64, 73};
constexpr std::array<double, 4> kDiffuserMs = {4.7, 7.3, 10.9, 14.3};
// 1 / sqrt(8), the mix's scale s.
constexpr double kMixScale = 0.35355339059327373;

// The rows of the 8 x 8 Hadamard matrix, in order.
constexpr std::array<std::array<double, 8>, 8> kHadamard = {{
    {+1, +1, +1, +1, +1, +1, +1, +1},
    {+1, -1, +1, -1, +1, -1, +1, -1},
    {+1, +1, -1, -1, +1, +1, -1, -1},
    {+1, -1, -1, +1, +1, -1, -1, +1},
    {+1, +1, +1, +1, -1, -1, -1, -1},
    {+1, -1, +1, -1, -1, +1, -1, +1},
    {+1, +1, -1, -1, -1, -1, +1, +1},
    {+1, -1, -1, +1, -1, +1, +1, -1},
}};
constexpr std::array<double, 8> kPitchSigns = {+1, -1, +1, -1, +1, -1, +1, -1};

// Converts milliseconds to whole samples, rounded down and never fewer than 4: 44100 Hz and 4.7 ms
// give 207.
std::int32_t Length(double rate, double milliseconds) {
  return std::max(4, static_cast<std::int32_t>(std::floor(rate * milliseconds / 1000.0)));
}

}  // namespace

void ShimmerTwin::Prepare(double sampleRate, const TuningEnvironment& environment) {
  sampleRate_ = sampleRate;
  // A one-pole coefficient for a 20 ms time constant: at 48 kHz it is exp(-1/960), about 0.99896.
  smoothCoef_ = std::exp(-1.0 / std::max(1.0, 0.02 * sampleRate));
  environment.ReadReal("TARNWELL_SHIM_DAMP", damp_);
  environment.ReadReal("TARNWELL_SHIM_LOOPGAIN", loopGain_);
  for (std::size_t i = 0; i < kLines; ++i) {
    lines_[i].Resize(Length(sampleRate, kLineMs[i]));
  }
  for (std::size_t i = 0; i < diffusers_.size(); ++i) {
    diffusers_[i].Resize(Length(sampleRate, kDiffuserMs[i]));
  }
  pitchBuffer_.Resize(Length(sampleRate, 200.0));
  coefficientAmount_ = -1.0;
  grainCountdown_ = 0.0;
  grainBase_ = 0.0;
  randomState_ = 1;
  prepared_ = true;
  Reset();
}

void ShimmerTwin::Reset() {
  for (TwinLine& line : lines_) {
    line.Resize(line.Length());
  }
  for (TwinLine& line : diffusers_) {
    line.Resize(line.Length());
  }
  pitchBuffer_.Resize(pitchBuffer_.Length());
}

void ShimmerTwin::SetAmount(double amount) { targetAmount_ = std::min(std::max(amount, 0.0), 1.0); }

void ShimmerTwin::UpdateCoefficients(double a) {
  coefficientAmount_ = a;
  // T is a decay time of 1 + 12a seconds, counted in samples. A gain of 10^(-3L/T) per pass loses
  // 60 dB over T samples: a = 0.5 at 48 kHz gives T = 336000 and about 0.978 for the 1104-sample
  // line.
  const double T = (12.0 * a + 1.0) * sampleRate_;
  for (std::size_t i = 0; i < kLines; ++i) {
    lineGain_[i] = std::pow(10.0, -3.0 * lines_[i].Length() / T);
  }
  wetGain_ = std::pow(10.0, -(2.75 * a + 5.8) / 20.0);
  grainBase_ = a * 90.0 * 0.001 * sampleRate_;
}

double ShimmerTwin::PitchShift() const {
  const double G = grainLength_;
  const double J = grainCountdown_;
  // The second head lies half a grain from the first. Its Hann weight is the first's shifted by
  // pi, so the two weights always sum to 1.
  double J2 = J + G / 2.0;
  if (J2 >= G) {
    J2 -= G;
  }
  const double w = pitchBuffer_.Position();
  // The countdown falls by one each frame while the write position gains one, so each head moves
  // two samples a frame, twice the writing speed.
  const double head1 = pitchBuffer_.ReadAtPosition(w - J);
  const double head2 = pitchBuffer_.ReadAtPosition(w - J2);
  const double weight1 = 0.5 - 0.5 * std::cos(2.0 * kPi * J / G);
  const double weight2 = 0.5 - 0.5 * std::cos(2.0 * kPi * J2 / G);
  return (weight1 * head1 + weight2 * head2) * kMixScale;
}

void ShimmerTwin::AdvanceGrainClock() {
  grainCountdown_ -= 1.0;
  if (grainCountdown_ < 0.0) {
    grainCountdown_ = grainLength_;
    randomState_ = randomState_ * 1664525u + 1013904223u;
    const double r = static_cast<double>(randomState_ >> 8) * std::ldexp(1.0, -24);
    // The countdown restarts at the previous grain's length. The new length is 0.7 to 1.3 times
    // the base, for example 1512 to 2808 samples at a = 0.5 and 48 kHz.
    grainLength_ = std::max(1.0, (0.7 + 0.6 * r) * grainBase_);
  }
}

void ShimmerTwin::ProcessFrame(double& left, double& right) {
  if (!prepared_ || pitchBuffer_.Length() < 8) {
    return;
  }
  // 1. The smoothed amount and what follows from it.
  smoothAmount_ = (1.0 - smoothCoef_) * targetAmount_ + smoothCoef_ * smoothAmount_;
  const double a = smoothAmount_;
  if (std::fabs(a - coefficientAmount_) > 1e-5) {
    UpdateCoefficients(a);
  }

  // 2. The input through the diffusers.
  double e = (left + right) / 2.0;
  for (TwinLine& diffuser : diffusers_) {
    e = diffuser.Allpass(e, 0.7);
  }

  // 3. The lines' outputs, damped.
  std::array<double, kLines> Y{};
  std::array<double, kLines> D{};
  for (std::size_t i = 0; i < kLines; ++i) {
    Y[i] = lines_[i].Output();
    lineDamp_[i] = damp_ * lineDamp_[i] + (1.0 - damp_) * Y[i];
    D[i] = lineDamp_[i] * lineGain_[i];
  }

  // 4. The pitch shifter, and 5. its grain clock.
  const double P = PitchShift();
  AdvanceGrainClock();

  // 6. The feedback through the Hadamard matrix, with the shifted pitch.
  for (std::size_t i = 0; i < kLines; ++i) {
    double row = 0.0;
    for (std::size_t j = 0; j < kLines; ++j) {
      row += kHadamard[i][j] * D[j];
    }
    // H times H equals 8 I, so scaling by 1/sqrt 8 keeps the mix orthonormal. The line takes 90%
    // of that mix and 10% of the pitch copy, with the sign alternating by line.
    lines_[i].Push((row * kMixScale * 0.9 + kPitchSigns[i] * 0.1 * P) * loopGain_ + e);
  }

  // 7. The pitch buffer takes the damped lines' sum.
  double sum = 0.0;
  for (const double d : D) {
    sum += d;
  }
  pitchBuffer_.Push(sum * kMixScale);

  // 8. The output.
  const double k = std::sin(a * 0.7 * kPi / 2.0) * 0.213 * wetGain_;
  left += (Y[0] - Y[1] + Y[2] - Y[3] + Y[4] - Y[5] + Y[6] - Y[7]) * k;
  right += (Y[0] + Y[1] - Y[2] - Y[3] + Y[4] + Y[5] - Y[6] - Y[7]) * k;
}
