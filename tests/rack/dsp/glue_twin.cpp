/*
 * Runs the Glue reference one frame at a time. A smoothed amount gates the work, and a level
 * detector drives a leveller gain. The signal then passes through high and low shelves, a tanh
 * soft clip, a loudness match against the input's power and a DC blocker. The shelves follow the
 * amount target rather than the smoothed amount, and Process redesigns them only when the target
 * has moved.
 */
#include "glue_twin.h"

#include <algorithm>
#include <cmath>

#include "rack/dsp/dsp_math.h"

using namespace tarnwell::dsp;

void GlueTwin::Prepare(double sampleRate) {
  sampleRate_ = sampleRate;
  amountCoefficient_ = OnePoleCoefficient(0.02, sampleRate);
  attackCoefficient_ = OnePoleCoefficient(0.03, sampleRate);
  releaseCoefficient_ = OnePoleCoefficient(0.1, sampleRate);
  powerCoefficient_ = OnePoleCoefficient(0.1, sampleRate);
  riseCoefficient_ = OnePoleCoefficient(0.05, sampleRate);
  fallCoefficient_ = OnePoleCoefficient(0.01, sampleRate);
  // A one-pole at 1 Hz: at 48 kHz, 1 - exp(-2π/48000) is about 1.309e-4.
  dcCoefficient_ = 1.0 - std::exp(-6.283185307179586 / sampleRate);
  // Uses the current amount target, which is 0 before any Configure, so the first design passes
  // zero shelf gain.
  DesignShelves();
  Reset();
}

// Leaves smoothedAmount_ and shelfAmount_ as they were; level_ restarts at full scale and releases
// down toward the signal.
void GlueTwin::Reset() {
  for (Biquad& shelf : highShelves_) {
    shelf.Clear();
  }
  for (Biquad& shelf : lowShelves_) {
    shelf.Clear();
  }
  inputPower_ = 0.0;
  outputPower_ = 0.0;
  dcStates_.fill(0.0);
  level_ = 1.0;
  levellerGain_ = 1.0;
  matchGain_ = 1.0;
}

// Both gain arguments scale with the amount, 4u for the 12 kHz shelf and -2.5u for the 100 Hz one,
// so at amount 0 both get zero.
void GlueTwin::DesignShelves() {
  const double u = amountTarget_;
  for (Biquad& shelf : highShelves_) {
    DesignHighShelf(shelf, sampleRate_, 12000.0, 1.0, 4.0 * u);
  }
  for (Biquad& shelf : lowShelves_) {
    DesignLowShelf(shelf, sampleRate_, 100.0, 1.0, -2.5 * u);
  }
}

void GlueTwin::Configure(const BayControl& control) { amountTarget_ = std::clamp(control.amount, 0.0, 1.0); }

void GlueTwin::Process(double* left, double* right, std::int32_t frames) {
  // 1. The shelves follow the amount target, block by block.
  if (std::fabs(amountTarget_ - shelfAmount_) > 1e-6) {
    shelfAmount_ = amountTarget_;
    DesignShelves();
  }
  // 2. Every frame.
  for (std::int32_t i = 0; i < frames; ++i) {
    ProcessFrame(left[i], right[i]);
  }
}

void GlueTwin::ProcessFrame(double& left, double& right) {
  const double c = amountCoefficient_;
  smoothedAmount_ = (1.0 - c) * amountTarget_ + c * smoothedAmount_;
  const double b = smoothedAmount_;
  // Returning here freezes every detector, filter and power state until the amount rises again.
  if (b < 0.001) {
    return;
  }
  const double e = left;
  const double f = right;

  // 2.1 Detector.
  const double g = (std::fabs(e) + std::fabs(f)) / 2.0;
  // The attack coefficient applies while the mean absolute level rises, the release while it
  // falls.
  const double k = g > level_ ? attackCoefficient_ : releaseCoefficient_;
  level_ = (1.0 - k) * g + k * level_;

  // 2.2 Leveller: a ratio of 2 + 2b above a threshold that falls with the amount.
  const double l = 0.5 - 0.42 * b;
  if (level_ > l) {
    // The target gain maps the level to l plus the excess over the ratio, divided by the level. At
    // amount 1, with l = 0.08 and ratio 4, a level of 0.48 gives (0.08 + 0.1) / 0.48 = 0.375,
    // reached at 3% per frame.
    levellerGain_ = 0.97 * levellerGain_ + 0.03 * (l + (level_ - l) / (2.0 + 2.0 * b)) / std::max(level_, 0.0001);
  } else {
    // Below the threshold the gain returns toward unity at 1% per frame.
    levellerGain_ = 0.99 * levellerGain_ + 0.01;
  }
  std::array<double, 2> x = {e * levellerGain_, f * levellerGain_};

  // 2.3 Tone.
  for (std::size_t channel = 0; channel < 2; ++channel) {
    x[channel] = lowShelves_[channel].Run(highShelves_[channel].Run(x[channel]));
  }

  // 2.4 Soft clip.
  if (0.2 * b >= 0.001) {
    const double o = 1.0 + 0.4 * b;
    for (double& sample : x) {
      sample = std::tanh(o * sample) / std::tanh(o);
    }
  }

  // 2.5 Loudness match.
  const double p = powerCoefficient_;
  outputPower_ = (x[0] * x[0] + x[1] * x[1]) / 2.0 * (1.0 - p) + p * outputPower_;
  // The input power is taken from the frame before the leveller, so the match undoes the overall
  // level change of the whole chain.
  inputPower_ = (e * e + f * f) / 2.0 * (1.0 - p) + p * inputPower_;
  // While either power is at or below 1e-10, the match gain holds its last value.
  if (inputPower_ > 1e-10 && outputPower_ > 1e-10) {
    // This is the amplitude ratio, clamped to ±12 dB; the gain rises with the 0.05 coefficient and
    // falls with the 0.01 one.
    const double v = std::clamp(std::sqrt(inputPower_ / outputPower_), 0.25, 4.0);
    const double r = matchGain_ < v ? riseCoefficient_ : fallCoefficient_;
    matchGain_ = (1.0 - r) * v + r * matchGain_;
  }

  // 2.6 DC blocker.
  for (std::size_t channel = 0; channel < 2; ++channel) {
    const double levelled = x[channel] * matchGain_;
    dcStates_[channel] += (levelled - dcStates_[channel]) * dcCoefficient_;
    // Subtracting the 1 Hz low-passed signal leaves the signal without its DC.
    x[channel] = levelled - dcStates_[channel];
  }
  left = x[0];
  right = x[1];
}
