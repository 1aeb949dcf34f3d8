/*
 * Runs the De-Mud reference one frame at a time. A smoothed amount gates the work. The mono sum
 * feeds five band-passes, and their envelopes measure three low-mid cut bands against references
 * at 110 Hz and 1300 Hz. Each band's excess above 1 dB becomes a smoothed cut, applied through
 * left and right peak filters that are redesigned every frame. A loudness match then compares the
 * power above 700 Hz before and after the peaks and scales both channels by the gain between them.
 * Prepare designs every filter and coefficient and must come before Configure and Process.
 */
#include "demud_twin.h"

#include <algorithm>
#include <cmath>

#include "corrective_twin_steps.h"
#include "rack/dsp/biquad_reuse.h"
#include "rack/dsp/dsp_math.h"
#include "rack/dsp/envelope_follower.h"

using namespace tarnwell::dsp;

namespace {

// The first kCutBands entries are the bands that can be cut; the last two are the references
// picked out by kLowReference and kHighReference, so reordering breaks both.
constexpr std::array<double, 5> kBandHz = {200.0, 280.0, 360.0, 110.0, 1300.0};
constexpr std::array<double, 5> kBandQ = {1.6, 1.6, 3.0, 2.0, 2.0};
constexpr std::size_t kLowReference = 3;
constexpr std::size_t kHighReference = 4;
constexpr double kMatchHighPassHz = 700.0;
constexpr double kMatchHighPassQ = 0.7071067811865476;
// Where each cut band sits, in log frequency, between the 110 Hz and the 1300 Hz reference.
constexpr std::array<double, 3> kLowWeight = {0.7579253657116222, 0.6216818854229742, 0.5199202877958615};
// Each low weight is log(1300/f)/log(1300/110), for example 200 Hz gives 1.872/2.470 = 0.758, and
// each high weight is one minus it, so a band's reference is the log-frequency interpolation of
// the two reference envelopes.
constexpr std::array<double, 3> kHighWeight = {0.24207463428837786, 0.3783181145770258, 0.4800797122041384};

// Envelopes at or below 1e-6 read as -6, the log10 of 1e-6, so the floor joins the curve without a
// jump; the cut bands use the same floor through std::max.
double Log10OrFloor(double envelope) { return envelope > 1e-6 ? std::log10(envelope) : -6.0; }

}  // namespace

void DeMudTwin::Prepare(double sampleRate) {
  for (std::size_t b = 0; b < kBandHz.size(); ++b) {
    DesignBandPass(bandPasses_[b], sampleRate, kBandHz[b], kBandQ[b]);
  }
  DesignHighPass(inputHighPass_, sampleRate, kMatchHighPassHz, kMatchHighPassQ);
  DesignHighPass(outputHighPass_, sampleRate, kMatchHighPassHz, kMatchHighPassQ);
  for (std::size_t b = 0; b < kCutBands; ++b) {
    // Only the amplitude varies per frame, so the angular frequency's cosine and the alpha,
    // sin(w)/3.2 being the cookbook sin(w)/(2Q) at Q 1.6, are computed once here.
    const double w = kTwoPi * kBandHz[b] / sampleRate;
    peakAlpha_[b] = std::sin(w) / 3.2;
    peakCosine_[b] = std::cos(w);
  }
  // Each coefficient is the weight the one-pole smoothers below keep on their old state; rising
  // and falling are the two speeds handed to FollowEnvelope.
  amountCoefficient_ = OnePoleCoefficient(0.05, sampleRate);
  risingCoefficient_ = OnePoleCoefficient(0.015, sampleRate);
  fallingCoefficient_ = OnePoleCoefficient(0.12, sampleRate);
  cutCoefficient_ = OnePoleCoefficient(0.06, sampleRate);
  powerCoefficient_ = OnePoleCoefficient(0.1, sampleRate);
  matchCoefficient_ = OnePoleCoefficient(0.05, sampleRate);
  started_ = false;
  // Reset runs after the designs so that every filter starts from cleared state at the new rate.
  Reset();
}

// Leaves the smoothed amount, its target and started_ untouched, so a reset does not restart the
// amount's glide.
void DeMudTwin::Reset() {
  for (Biquad& filter : bandPasses_) {
    filter.Clear();
  }
  inputHighPass_.Clear();
  outputHighPass_.Clear();
  for (auto& channels : peaks_) {
    for (Biquad& peak : channels) {
      peak.Clear();
    }
  }
  envelopes_.fill(0.0);
  smoothedCutsDb_.fill(0.0);
  inputPower_ = 0.0;
  outputPower_ = 0.0;
  matchGain_ = 1.0;
}

void DeMudTwin::Configure(const BayControl& control) {
  TakeAmountTarget(control, amountTarget_, smoothedAmount_, started_);
}

// Processes in place; both pointers must hold frames samples, and zero or negative frames does
// nothing.
void DeMudTwin::Process(double* left, double* right, std::int32_t frames) {
  for (std::int32_t i = 0; i < frames; ++i) {
    ProcessFrame(left[i], right[i]);
  }
}

void DeMudTwin::ProcessFrame(double& left, double& right) {
  // 1. The smoothed amount; below 0.01 in single precision the frame passes untouched.
  const double c = amountCoefficient_;
  smoothedAmount_ = (1.0 - c) * amountTarget_ + c * smoothedAmount_;
  const double a = smoothedAmount_;
  // The return comes before any filter, envelope or power update, so those states stay frozen
  // while the amount is low and resume from where they were.
  if (static_cast<float>(a) < 0.01f) {
    return;
  }

  // 2. The mono sum through the five band-passes, each followed by its envelope.
  const double m = (left + right) / 2.0;
  for (std::size_t b = 0; b < bandPasses_.size(); ++b) {
    envelopes_[b] =
        FollowEnvelope(envelopes_[b], std::fabs(bandPasses_[b].Run(m)), risingCoefficient_, fallingCoefficient_);
  }

  // 3. The references in log10.
  const double d = Log10OrFloor(envelopes_[kLowReference]);
  const double e = Log10OrFloor(envelopes_[kHighReference]);

  // 4 and 5. Each cut band's excess over its reference, its target cut and the cut's smoothing.
  for (std::size_t b = 0; b < kCutBands; ++b) {
    // g is the band's excess in dB over its interpolated reference: an envelope of 0.02 against
    // references both at 0.01 gives 20 * (-1.699 + 2) = 6.02 dB.
    const double g = 20.0 * (std::log10(std::max(envelopes_[b], 1e-6)) - kLowWeight[b] * d - kHighWeight[b] * e);
    double target = 0.0;
    if (g > 1.0) {
      // The cut is 2.5 dB per dB above 1 dB, but never more than the excess itself, scaled by the
      // amount and floored at -12 dB: g = 1.4 gives 1.0 dB, and g = 6.02 at amount 1 gives 6.02
      // dB, not 12.55 dB.
      target = std::max(-(std::min(2.5 * (g - 1.0), g) * a), -12.0);
    }
    const double k = cutCoefficient_;
    smoothedCutsDb_[b] = k * smoothedCutsDb_[b] + (1.0 - k) * target;
  }

  // 6. Each channel through the three peaks, designed afresh at the smoothed cuts.
  std::array<double, 2> x = {left, right};
  for (std::size_t b = 0; b < kCutBands; ++b) {
    // The cookbook peak takes A = 10^(dB/40), the square root of the linear gain; a -6 dB cut
    // gives about 0.708.
    const double amplitude = std::pow(10.0, smoothedCutsDb_[b] / 40.0);
    for (std::size_t channel = 0; channel < 2; ++channel) {
      Biquad& peak = peaks_[b][channel];
      // Both channels get the same coefficients but keep separate state, and each channel passes
      // through the bands in order, the output of one feeding the next.
      DesignPeakFromAmplitude(peak, peakCosine_[b], peakAlpha_[b], amplitude);
      x[channel] = peak.Run(x[channel]);
    }
  }

  // 7. Loudness match: the powers above 700 Hz before and after, and the gain between them.
  const double h1 = inputHighPass_.Run(m);
  const double h2 = outputHighPass_.Run((x[0] + x[1]) / 2.0);
  const double p = powerCoefficient_;
  inputPower_ = p * inputPower_ + (1.0 - p) * h1 * h1;
  outputPower_ = p * outputPower_ + (1.0 - p) * h2 * h2;
  matchGain_ = NextMatchGain(matchGain_, inputPower_, outputPower_, matchCoefficient_);
  // The gain just updated applies to this same frame.
  left = x[0] * matchGain_;
  right = x[1] * matchGain_;
}
