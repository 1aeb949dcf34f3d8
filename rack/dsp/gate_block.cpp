/*
 * Runs a linked-stereo look-ahead gate one frame at a time. Each frame glides the amount,
 * refreshes the attack and release coefficients if the amount moved, and writes the input into the
 * delay lines. It then peak-detects the high-passed side chain, maps the envelope through a soft
 * knee to a target gain, and eases the gain toward that target. Finally it applies the gain to the
 * sample written lookahead_ frames earlier. Prepare sets the rates, sizes and filters and then
 * calls Reset, so it must run before Process.
 */
#include "rack/dsp/gate_block.h"

#include <algorithm>
#include <cmath>

#include "rack/dsp/dsp_math.h"
#include "rack/dsp/fast_math.h"
#include "rack/dsp/latency.h"

namespace tarnwell::dsp {

namespace {

constexpr double kAmountSmoothingSeconds = 0.02;
constexpr double kSideChainHighPassHz = 80.0;
constexpr double kSideChainQ = 0.707;
constexpr double kHoldSeconds = 0.005;
constexpr double kEnvelopeFallShare = 0.9995;
// Threshold runs from -60 dB at amount 0 to -10 dB at amount 1.
constexpr double kThresholdAtZeroDb = -60.0;
constexpr double kThresholdSpanDb = 50.0;
constexpr double kKneeHalfWidthDb = 2.0;
// Times in ms at amount 1, plus the span added as the amount falls to 0.
constexpr double kAttackMs = 0.1;
constexpr double kAttackSpanMs = 0.9;
constexpr double kReleaseMs = 10.0;
constexpr double kReleaseSpanMs = 190.0;
constexpr double kLevelFloor = 1e-10;

// One-pole coefficient for a time constant, with the exponential taken approximately; for example,
// 10 ms at 48 kHz gives 1 - exp(-1/480), about 0.00208 per frame.
double TimeCoefficient(double milliseconds, double sampleRate) {
  return 1.0 - TableExp(-1.0 / (milliseconds * sampleRate * 0.001));
}

// 0 below the knee, 1 above it, a quadratic 4 dB knee in between.
double TargetGain(double levelDb, double thresholdDb) {
  // Worked example with threshold -42 dB: at a level of -43 dB this is 1, so x = 0.25 and the gain
  // is 0.0625; at -40 dB it is 4, which reaches the top of the knee and gives gain 1.
  const double aboveKneeStart = levelDb - thresholdDb + kKneeHalfWidthDb;
  if (aboveKneeStart < 0.0) {
    return 0.0;
  }
  if (aboveKneeStart >= 2.0 * kKneeHalfWidthDb) {
    return 1.0;
  }
  const double x = aboveKneeStart * (0.5 / kKneeHalfWidthDb);
  return x * x;
}

}  // namespace

void GateBlock::Prepare(double sampleRate) {
  sampleRate_ = sampleRate;
  amountCoefficient_ = OnePoleCoefficient(kAmountSmoothingSeconds, sampleRate);
  lookahead_ = GateLookaheadSamples(sampleRate);
  holdFrames_ = static_cast<std::int32_t>(kHoldSeconds * sampleRate);
  lineLeft_.Resize(lookahead_ + 1);
  lineRight_.Resize(lookahead_ + 1);
  DesignHighPass(sideChainLeft_, sampleRate, kSideChainHighPassHz, kSideChainQ);
  DesignHighPass(sideChainRight_, sampleRate, kSideChainHighPassHz, kSideChainQ);
  // No amount in 0..1 equals -1, so the coefficients are recomputed for the new sample rate.
  coefficientAmount_ = -1.0;
  Reset();
}

void GateBlock::UpdateTimeCoefficients() {
  // Two exponentials per frame would dominate the gate's cost; they only change while the amount glides.
  if (amount_ == coefficientAmount_) {
    return;
  }
  coefficientAmount_ = amount_;
  const double openness = 1.0 - amount_;
  attackCoefficient_ = TimeCoefficient(kAttackSpanMs * openness + kAttackMs, sampleRate_);
  releaseCoefficient_ = TimeCoefficient(kReleaseSpanMs * openness + kReleaseMs, sampleRate_);
}

void GateBlock::Process(double* left, double* right, std::int32_t frames) {
  const std::int32_t lineLength = lineLeft_.Length();
  // Guards unsized lines, such as before Prepare or after Release, by leaving the buffers as they
  // are.
  if (lineLength < 2 || lookahead_ >= lineLength) {
    return;
  }
  // The two lines' heads move together.
  double* lineLeft = lineLeft_.Storage().Samples();
  double* lineRight = lineRight_.Storage().Samples();
  LineHead head = lineLeft_.Storage().Head();
  for (std::int32_t i = 0; i < frames; ++i) {
    amount_ = SmoothTowards(amount_, amountTarget_, amountCoefficient_);
    UpdateTimeCoefficients();

    const double inLeft = left[i];
    const double inRight = right[i];
    lineLeft[head.position] = inLeft;
    lineRight[head.position] = inRight;
    // The read trails the write by lookahead_ frames, wrapping around the ring.
    std::int32_t readPosition = head.position - lookahead_;
    if (readPosition < 0) {
      readPosition += lineLength;
    }

    // Taking the louder channel links the detector, so both channels get the same gain.
    const double level = std::max(std::fabs(sideChainLeft_.Run(inLeft)), std::fabs(sideChainRight_.Run(inRight)));
    // A rising peak is taken at once and restarts the hold; the envelope falls, slowly, only after
    // the hold has counted down.
    if (level > envelope_) {
      envelope_ = level;
      holdCounter_ = holdFrames_;
    } else if (holdCounter_ < 1) {
      envelope_ = (1.0 - kEnvelopeFallShare) * level + kEnvelopeFallShare * envelope_;
    } else {
      --holdCounter_;
    }

    // The floor keeps the log finite on silence, giving -200 dB.
    const double levelDb = 20.0 * FastLog10(std::max(envelope_, kLevelFloor));
    // At amount 0.5 the threshold is -35 dB.
    const double target = TargetGain(levelDb, kThresholdSpanDb * amount_ + kThresholdAtZeroDb);
    // Opening uses the attack time and closing uses the release time.
    gain_ += (target - gain_) * (target > gain_ ? attackCoefficient_ : releaseCoefficient_);

    // The look-ahead is shorter than the line: the read is never of the slot just written.
    right[i] = gain_ * head.Read(lineRight, readPosition);
    left[i] = gain_ * head.Read(lineLeft, readPosition);
    head.Advance();
  }
  // Both lines share one head, so the same head is stored back into each.
  lineLeft_.Storage().KeepHead(head);
  lineRight_.Storage().KeepHead(head);
}

void GateBlock::Reset() {
  lineLeft_.Clear();
  lineRight_.Clear();
  sideChainLeft_.Clear();
  sideChainRight_.Clear();
  gain_ = 1.0;
  envelope_ = 0.0;
  holdCounter_ = 0;
}

void GateBlock::Release() {
  lineLeft_.Release();
  lineRight_.Release();
}

}  // namespace tarnwell::dsp
