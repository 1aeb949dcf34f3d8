/*
 * Computes a reference compressor one stereo frame at a time in double precision. Prepare derives
 * the smoothing coefficients and side-chain filters from the sample rate, then clears state
 * through Reset. Configure sets the amount target and redesigns the high-pass only when the
 * character changes. Process smooths the amount once per block, builds a BlockShape from it and
 * the character's row, and runs ProcessFrame on every frame. The envelope, last gain change,
 * smoothed gain and make-up carry across frames and blocks.
 */
#include "compressor_twin.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "rack/dsp/dsp_math.h"

using namespace tarnwell::dsp;

namespace {

// One row per character: the ratio base, the knee base, the saturation weight and the side chain's
// high-pass corner.
struct CharacterRow {
  double ratioBase;
  double kneeBaseDb;
  double saturation;
  double sideChainHighPassHz;
};

constexpr std::array<CharacterRow, 4> kRows = {{
    {3.0, 12.0, 0.1, 80.0},
    {4.0, 6.0, 0.05, 60.0},
    {6.0, 3.0, 0.2, 100.0},
    {2.5, 18.0, 0.15, 50.0},
}};

// Characters outside 0 to 3 take the nearest row, so -1 uses row 0 and 7 uses row 3.
int RowOf(std::int32_t character) { return std::clamp(character, 0, 3); }

// Attack time in ms. Rows 0 and 3 shorten it as the level rises over the threshold; rows 1 and 2
// shorten it as the amount rises. The caller clamps the result to 0.1–100 ms, so row 0 at 60 dB
// over gives -10, which becomes 0.1.
double AttackMs(int row, double amount, double overDb) {
  switch (row) {
    case 0:
      return 50.0 - overDb;
    case 1:
      return (1.0 - amount) * 10.0 + 1.0;
    case 2:
      return (1.0 - amount) * 5.0 + 0.5;
    default:
      return 50.0 - 0.5 * overDb;
  }
}

// Release time grows with the size of the last gain change. For example, row 0 at 3 dB of
// reduction gives 220 ms, inside the caller's 20–1000 ms clamp.
double ReleaseMs(int row, double gainReductionDb) {
  switch (row) {
    case 0:
      return 40.0 * gainReductionDb + 100.0;
    case 1:
      return 50.0 * gainReductionDb + 50.0;
    case 2:
      return 2.0 * gainReductionDb + 80.0;
    default:
      return 50.0 * gainReductionDb + 200.0;
  }
}

// h is the block's drive. With h at 0, rows 1 to 3 return x unchanged, while row 0 still scales it
// by 0.9.
double Saturate(int row, double x, double h) {
  switch (row) {
    case 0:
      return 0.9 * x + 0.1 * h * std::tanh((1.0 + 0.3 * h) * x);
    case 1:
      return x * (1.0 + 0.05 * h * std::fabs(x));
    case 2:
      return x - 0.15 * h * std::pow(x, 3.0) + 0.05 * h * std::pow(x, 5.0);
    default: {
      // The sign makes the square term follow x's sign, where x * x alone would always be
      // positive.
      const double sign = x < 0.0 ? -1.0 : 1.0;
      return x + 0.08 * h * sign * x * x - 0.02 * h * std::pow(x, 4.0);
    }
  }
}

}  // namespace

void CompressorTwin::Prepare(double sampleRate) {
  sampleRate_ = sampleRate;
  amountCoefficient_ = OnePoleCoefficient(0.03, sampleRate);
  gainCoefficient_ = OnePoleCoefficient(0.005, sampleRate);
  slowMakeupCoefficient_ = OnePoleCoefficient(0.1, sampleRate);
  fastMakeupCoefficient_ = OnePoleCoefficient(0.01, sampleRate);
  DesignLowPass(sideChainLowPass_, sampleRate, 10000.0, 0.707);
  DesignSideChainHighPass();
  // Reset leaves smoothedAmount_ alone, so the amount glides on from where it was.
  Reset();
}

void CompressorTwin::Reset() {
  sideChainHighPass_.Clear();
  sideChainLowPass_.Clear();
  envelope_ = 0.0;
  lastGainChangeDb_ = 0.0;
  smoothedGain_ = 1.0;
  smoothedMakeupDb_ = 0.0;
}

void CompressorTwin::DesignSideChainHighPass() {
  DesignHighPass(sideChainHighPass_, sampleRate_,
                 kRows[static_cast<std::size_t>(RowOf(character_))].sideChainHighPassHz, 0.707);
}

void CompressorTwin::Configure(const BayControl& control) {
  amountTarget_ = std::clamp(control.amount, 0.0, 1.0);
  // The high-pass is redesigned only when the character changes, so an unchanged character costs
  // nothing per block.
  if (control.character != character_) {
    character_ = control.character;
    DesignSideChainHighPass();
  }
}

void CompressorTwin::Process(double* left, double* right, std::int32_t frames) {
  // 1. The amount, smoothed once per block.
  const double k = std::pow(amountCoefficient_, frames);
  smoothedAmount_ = (1.0 - k) * amountTarget_ + k * smoothedAmount_;
  // While the amount is still gliding, this selects the fast make-up smoothing.
  amountMoving_ = std::fabs(smoothedAmount_ - amountTarget_) > 1e-8;
  const double a = smoothedAmount_;
  // Below 0.001 the block passes untouched. The envelope, gain and make-up all hold, and only the
  // amount advances.
  if (a < 0.001) {
    return;
  }

  // 2. Threshold, ratio, knee and saturation drive from the character's row.
  const int row = RowOf(character_);
  const CharacterRow& values = kRows[static_cast<std::size_t>(row)];
  // Worked example: at a = 1 in row 0, the threshold is -54 dB, the ratio (4.5 - 1) + 1 = 4.5, the
  // knee 0.7 × 12 = 8.4 dB and the drive 0.1 × 2 = 0.2. Saturation needs both a row with some
  // saturation and an amount of at least 0.01.
  const BlockShape shape{row,
                         a,
                         -54.0 * a,
                         (1.5 * values.ratioBase - 1.0) * a + 1.0,
                         (1.0 - 0.3 * a) * values.kneeBaseDb,
                         values.saturation * a * (a + 1.0),
                         values.saturation >= 0.001 && a >= 0.01};

  // 3. Every frame.
  for (std::int32_t i = 0; i < frames; ++i) {
    ProcessFrame(left[i], right[i], shape);
  }
}

void CompressorTwin::ProcessFrame(double& left, double& right, const BlockShape& shape) {
  const double t = shape.thresholdDb;

  // 3.1 The side chain and its level over the threshold.
  const double f = std::fabs(sideChainLowPass_.Run(sideChainHighPass_.Run((left + right) / 2.0)));
  // A level at or below 1e-10 is taken as -100 dB rather than taking log10 of zero.
  const double levelDb = f > 1e-10 ? 20.0 * std::log10(f) : -100.0;
  const double overDb = levelDb > t ? levelDb - t : 0.0;

  // 3.2 The envelope, attacking or releasing with the row's times.
  const double timeMs = f > envelope_ ? std::clamp(AttackMs(shape.row, shape.amount, overDb), 0.1, 100.0)
                                      : std::clamp(ReleaseMs(shape.row, std::fabs(lastGainChangeDb_)), 20.0, 1000.0);
  // The one-pole coefficient comes from the time: at 48 kHz and 10 ms it is exp(-1/480) ≈ 0.998.
  const double coefficient = std::exp(-1.0 / (timeMs * sampleRate_ * 0.001));
  envelope_ = (1.0 - coefficient) * f + coefficient * envelope_;

  // 3.3 The gain change through the knee.
  const double o = envelope_ > 1e-10 ? 20.0 * std::log10(envelope_) : -100.0;
  const double m = shape.ratio;
  const double l = shape.kneeDb;
  const double q = l / 2.0;
  double p = 0.0;
  // With a knee of 0.0001 dB or less, p stays 0 and nothing is compressed. Above the knee, p
  // follows the ratio line; inside it, a quadratic joins 0 at t - q to the line at t + q. Example:
  // t = -54, m = 4.5 and o = -40 give 14/4.5 - 14 ≈ -10.9 dB.
  if (l > 0.0001) {
    if (o > t + q) {
      p = (o - t) / m + t - o;
    } else if (o >= t - q) {
      p = (1.0 / m - 1.0) * (o - t + q) * (o - t + q) / (2.0 * l);
    }
  }
  // The next frame's release time reads this value, taken before the row's shaping.
  lastGainChangeDb_ = p;

  // 3.4 Shaping by character.
  if (shape.row == 2) {
    p *= 1.0 + 0.01 * std::fabs(p);
  } else if (shape.row == 3) {
    p *= 0.925;
  }

  // 3.5 The smoothed gain on both channels.
  const double g = gainCoefficient_;
  // The linear gain, not its dB value, is smoothed toward 10^(p/20).
  smoothedGain_ = std::pow(10.0, p / 20.0) * (1.0 - g) + g * smoothedGain_;
  left *= smoothedGain_;
  right *= smoothedGain_;

  // 3.6 The soft saturation.
  if (shape.saturate) {
    left = Saturate(shape.row, left, shape.drive);
    right = Saturate(shape.row, right, shape.drive);
  }

  // 3.7 The make-up: the slowly averaged gain change undone, and 1 dB.
  const double k2 = amountMoving_ ? fastMakeupCoefficient_ : slowMakeupCoefficient_;
  smoothedMakeupDb_ = (1.0 - k2) * p + k2 * smoothedMakeupDb_;
  const double makeup = std::pow(10.0, (1.0 - smoothedMakeupDb_) / 20.0);
  left *= makeup;
  right *= makeup;
}
