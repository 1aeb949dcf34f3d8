/*
 * Computes a reference de-harsher one stereo frame at a time. Band-pass followers at the kBandHz
 * centres are compared with a reference built from two followers at 500 Hz and 12 kHz. Any band
 * that rises over its threshold deepens a peaking cut applied to samples on a short look-ahead
 * delay. Prepare sizes the delay lines and designs the filters before Reset clears them; Configure
 * takes the amount target; Process runs ProcessFrame on every frame. The output mixes the
 * loudness-matched cut signal with the dry signal, both delayed by the line's length.
 */
#include "deharsh_twin.h"

#include <algorithm>
#include <cmath>

#include "corrective_twin_steps.h"
#include "rack/dsp/biquad_reuse.h"
#include "rack/dsp/dsp_math.h"
#include "rack/dsp/envelope_follower.h"

using namespace tarnwell::dsp;

namespace {

constexpr std::array<double, 4> kBandHz = {2500.0, 3500.0, 5000.0, 7000.0};
// Each band's threshold as a share of the common base K.
constexpr std::array<double, 4> kThresholdShare = {1.2, 1.0, 1.0, 1.1};

}  // namespace

void DeHarshTwin::Prepare(double sampleRate) {
  for (std::size_t b = 0; b < kCutBands; ++b) {
    DesignBandPass(bandPasses_[b], sampleRate, kBandHz[b], 1.5);
    // Each peak's centre sine and cosine are stored once here, so the per-frame redesign only
    // supplies Q and amplitude.
    const double w = kTwoPi * kBandHz[b] / sampleRate;
    peakSine_[b] = std::sin(w);
    peakCosine_[b] = std::cos(w);
  }
  DesignBandPass(bandPasses_[kCutBands], sampleRate, 500.0, 0.7);
  DesignBandPass(bandPasses_[kCutBands + 1], sampleRate, 12000.0, 0.7);
  amountCoefficient_ = OnePoleCoefficient(0.05, sampleRate);
  bandRising_ = OnePoleCoefficient(0.0005, sampleRate);
  bandFalling_ = OnePoleCoefficient(0.03, sampleRate);
  referenceRising_ = OnePoleCoefficient(0.01, sampleRate);
  referenceFalling_ = OnePoleCoefficient(0.1, sampleRate);
  gainCoefficient_ = OnePoleCoefficient(0.002, sampleRate);
  powerCoefficient_ = OnePoleCoefficient(0.3, sampleRate);
  matchCoefficient_ = OnePoleCoefficient(0.227, sampleRate);
  // The look-ahead is 2 ms in frames, which is 96 at 48 kHz. Anything under 2 frames gives a line
  // of 1.
  const auto lookahead = static_cast<std::int32_t>(0.002 * sampleRate);
  const std::size_t length = lookahead < 2 ? 1 : static_cast<std::size_t>(lookahead);
  lineLeft_.assign(length, 0.0);
  lineRight_.assign(length, 0.0);
  writePosition_ = 0;
  // Clearing started_ makes the first Configure after Prepare jump the smoothed amount to its
  // target; Reset alone does not do this.
  started_ = false;
  Reset();
}

void DeHarshTwin::Reset() {
  for (Biquad& filter : bandPasses_) {
    filter.Clear();
  }
  for (auto& channels : peaks_) {
    for (Biquad& peak : channels) {
      peak.Clear();
    }
  }
  bandEnvelopes_.fill(0.0);
  referenceEnvelopes_.fill(0.0);
  smoothedGains_.fill(1.0);
  std::fill(lineLeft_.begin(), lineLeft_.end(), 0.0);
  std::fill(lineRight_.begin(), lineRight_.end(), 0.0);
  writePosition_ = 0;
  inputPower_ = 0.0;
  outputPower_ = 0.0;
  matchGain_ = 1.0;
}

void DeHarshTwin::Configure(const BayControl& control) {
  TakeAmountTarget(control, amountTarget_, smoothedAmount_, started_);
}

void DeHarshTwin::Process(double* left, double* right, std::int32_t frames) {
  for (std::int32_t i = 0; i < frames; ++i) {
    ProcessFrame(left[i], right[i]);
  }
}

void DeHarshTwin::ProcessFrame(double& left, double& right) {
  // 1. The smoothed amount, used in single precision.
  const double c = amountCoefficient_;
  smoothedAmount_ = (1.0 - c) * amountTarget_ + c * smoothedAmount_;
  // u keeps only single precision's digits of the smoothed amount.
  const double u = static_cast<float>(smoothedAmount_);

  // 2. The look-ahead: the samples written a line's length ago come out, the current ones go in.
  const std::array<double, 2> delayed = {lineLeft_[writePosition_], lineRight_[writePosition_]};
  lineLeft_[writePosition_] = left;
  lineRight_[writePosition_] = right;

  // 3. The mono sum of the current input through the six band-passes and their envelopes.
  const double m = (left + right) / 2.0;
  for (std::size_t b = 0; b < kCutBands; ++b) {
    bandEnvelopes_[b] = FollowEnvelope(bandEnvelopes_[b], std::fabs(bandPasses_[b].Run(m)), bandRising_, bandFalling_);
  }
  for (std::size_t r = 0; r < 2; ++r) {
    referenceEnvelopes_[r] = FollowEnvelope(referenceEnvelopes_[r], std::fabs(bandPasses_[kCutBands + r].Run(m)),
                                            referenceRising_, referenceFalling_);
  }

  // 4. The reference, the threshold base, the deepest cut and the slope.
  const double reference = std::sqrt(referenceEnvelopes_[0] * referenceEnvelopes_[1]);
  const double k = (reference + 1e-5) * (1.4 - 0.5 * u);
  // At u = 1 the deepest cut is 10 dB and the slope is 1 - 1/3.5 ≈ 0.714. At u = 0 they are 4 dB
  // and about 0.333.
  const double deepestDb = 6.0 * u + 4.0;
  const double slope = 1.0 - 1.0 / (2.0 * u + 1.5);

  // 5 and 6. Each band's gain, its smoothing, and both channels' delayed samples through its peak.
  std::array<double, 2> wet = delayed;
  for (std::size_t b = 0; b < kCutBands; ++b) {
    const double threshold = kThresholdShare[b] * k;
    const double envelope = bandEnvelopes_[b];
    double gain = 1.0;
    if (envelope > threshold) {
      const double over = 20.0 * std::log10(envelope / threshold);
      // A soft knee on the dB over the threshold: below 3 dB the curve over²/6 meets the line over
      // - 1.5 at 3 dB, where both are 1.5. At 9 dB over with u = 1, x = 7.5 and the cut is 7.5 ×
      // 0.714 ≈ 5.4 dB, under the 10 dB limit.
      const double x = over < 3.0 ? over * over / 6.0 : over - 1.5;
      gain = std::pow(10.0, -std::min(deepestDb, x * slope) / 20.0);
    }
    const double g = gainCoefficient_;
    smoothedGains_[b] = g * smoothedGains_[b] + (1.0 - g) * gain;
    // The smoothed gain is floored at 0.001, which is -60 dB, before log10.
    const double cutDb = 20.0 * std::log10(std::max(smoothedGains_[b], 0.001));
    // Deeper cuts widen the peak: Q is 2 at 0 dB, 1.5 at 10 dB, and never drops below 0.7.
    const double q = std::max(2.0 - 0.05 * std::fabs(cutDb), 0.7);
    // The peak's amplitude is the square root of its gain, hence dB divided by 40.
    const double amplitude = std::pow(10.0, cutDb / 40.0);
    // The bands run in series, each on the previous band's output. Each channel has its own peak,
    // so the channels keep separate filter memory.
    for (std::size_t channel = 0; channel < 2; ++channel) {
      Biquad& peak = peaks_[b][channel];
      DesignPeakFromAmplitude(peak, peakCosine_[b], peakSine_[b] / (2.0 * q), amplitude);
      wet[channel] = peak.Run(wet[channel]);
    }
  }

  // 7. Loudness match of the filtered delayed samples to the current input.
  const double p = powerCoefficient_;
  inputPower_ = p * inputPower_ + (1.0 - p) * (left * left + right * right) / 2.0;
  outputPower_ = p * outputPower_ + (1.0 - p) * (wet[0] * wet[0] + wet[1] * wet[1]) / 2.0;
  matchGain_ = NextMatchGain(matchGain_, inputPower_, outputPower_, matchCoefficient_);

  // 8. The mix of wet and dry, both late by the look-ahead.
  left = u * matchGain_ * wet[0] + (1.0 - u) * delayed[0];
  right = u * matchGain_ * wet[1] + (1.0 - u) * delayed[1];
  // The one write position serves both lines and wraps only after both have been written.
  if (++writePosition_ == lineLeft_.size()) {
    writePosition_ = 0;
  }
}
