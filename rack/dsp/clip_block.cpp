#include "rack/dsp/clip_block.h"

#include <algorithm>
#include <cmath>

#include "rack/dsp/dsp_math.h"
#include "rack/dsp/latency.h"

namespace tarnwell::dsp {

namespace {

constexpr double kCeiling = 0.9661;
constexpr double kMaxDriveDb = 24.0;
constexpr double kDriveExponent = 1.5;
constexpr double kAttackSeconds = 0.0015;
constexpr double kReleaseSeconds = 0.1;

// Share of the distance to the target covered per frame.
double StepCoefficient(double seconds, double sampleRate) { return 1.0 - std::exp(-1.0 / (seconds * sampleRate)); }

}  // namespace

void ClipBlock::Prepare(double sampleRate) {
  lookahead_ = std::max(ClipLookaheadSamples(sampleRate), 1);
  attackCoefficient_ = StepCoefficient(kAttackSeconds, sampleRate);
  releaseCoefficient_ = StepCoefficient(kReleaseSeconds, sampleRate);
  lineLeft_.Resize(lookahead_ + 1);
  lineRight_.Resize(lookahead_ + 1);
  Reset();
}

void ClipBlock::SetAmount(double amount) {
  // Bays set the amount every block; the powers are taken only when it moves.
  if (amount == amount_) {
    return;
  }
  amount_ = amount;
  driveDb_ = kMaxDriveDb * std::pow(amount, kDriveExponent);
  driveGain_ = DbToGain(driveDb_);
}

void ClipBlock::Process(double* left, double* right, std::int32_t frames) {
  if (lineLeft_.Length() < 2) {
    return;
  }
  // Locals, so that the stores to the buffers cannot make the compiler reload the state. The two
  // lines' heads move together.
  double* const lineLeft = lineLeft_.Storage().Samples();
  double* const lineRight = lineRight_.Storage().Samples();
  LineHead head = lineLeft_.Storage().Head();
  const double driveGain = driveGain_;
  const double attack = attackCoefficient_;
  const double release = releaseCoefficient_;
  const std::int32_t lookahead = lookahead_;
  double limiterGain = limiterGain_;
  for (std::int32_t i = 0; i < frames; ++i) {
    const double drivenLeft = driveGain * left[i];
    const double drivenRight = driveGain * right[i];
    lineLeft[head.position] = drivenLeft;
    lineRight[head.position] = drivenRight;
    std::int32_t readPosition = head.position - lookahead;
    if (readPosition < 0) {
      readPosition += head.length;
    }
    // The look-ahead is shorter than the line: the read is never of the slot just written.
    const double delayedLeft = head.Read(lineLeft, readPosition);
    const double delayedRight = head.Read(lineRight, readPosition);

    // The limiter hears the undelayed peak, so its gain is already down when the peak is played.
    const double peak = std::max(std::fabs(drivenLeft), std::fabs(drivenRight));
    const double target = peak > kCeiling ? kCeiling / peak : 1.0;
    limiterGain += (target - limiterGain) * (target < limiterGain ? attack : release);

    right[i] = std::clamp(delayedRight * limiterGain, -kCeiling, kCeiling);
    left[i] = std::clamp(delayedLeft * limiterGain, -kCeiling, kCeiling);
    head.Advance();
  }
  lineLeft_.Storage().KeepHead(head);
  lineRight_.Storage().KeepHead(head);
  limiterGain_ = limiterGain;
}

void ClipBlock::Reset() {
  lineLeft_.Clear();
  lineRight_.Clear();
  limiterGain_ = 1.0;
}

void ClipBlock::Release() {
  lineLeft_.Release();
  lineRight_.Release();
}

}  // namespace tarnwell::dsp
