/*
 * Models a stereo plate reverb whose parts can be switched and tuned through the tuning
 * environment, with all lengths scaled from 44.1 kHz values. Prepare must come first: it records
 * the rate, reads the tuning, sizes every line and then clears state through Reset. SetSize
 * depends on that rate and tuning to set the filters, feedbacks and damping. ProcessFrame leaves
 * frames untouched until Prepare has run. Each frame then flows through a low-pass and pre-delay,
 * early-reflection taps, sixteen modulated combs, shared input diffusers and a small cross-coupled
 * tank, which an optional figure-eight tank can replace. An optional allpass chain follows, then
 * output filtering, DC removal and a size-shaped mix onto the dry signal.
 */
#include "plate_twin.h"

#include <algorithm>
#include <cmath>

using tarnwell::dsp::TuningEnvironment;

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Line lengths and tap delays are given at 44.1 kHz.
constexpr double kReferenceRate = 44100.0;

// Each right tap sits 88 samples after the left tap of the same index, which decorrelates the two
// sides' reflections.
constexpr std::array<double, 6> kLeftTaps = {441, 661, 882, 1102, 1323, 1543};
constexpr std::array<double, 6> kRightTaps = {529, 749, 970, 1190, 1411, 1631};
constexpr std::array<double, 6> kTapGains = {0.5, 0.4, 0.3, 0.25, 0.2, 0.15};

// The first eight lengths are the left combs and the last eight the right; each right comb is 23
// samples longer than its left partner.
constexpr std::array<double, 16> kCombLengths = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617,
                                                 1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640};
// Sets the rates of the eight comb sines. Comb i and comb i + 8 share sine i, so the two sides
// move together.
constexpr std::array<double, 8> kCombRateFactors = {0.8,         0.857142857, 0.914285714, 0.971428571,
                                                    1.028571429, 1.085714286, 1.142857143, 0.8};

constexpr std::array<double, 4> kDiffuserLengths = {142, 107, 379, 277};
constexpr std::array<double, 4> kDiffuserGains = {0.75, 0.75, 0.625, 0.625};

constexpr std::array<double, 2> kTankDecayLengths = {1102, 970};
constexpr std::array<double, 2> kTankDiffuserLengths = {1323, 1190};

constexpr std::array<double, 8> kChainLengths = {266, 2974, 1913, 1996, 1990, 187, 1066, 353};
constexpr std::array<double, 8> kChainGains = {0.5, 0.6, 0.5, 0.6, 0.625, 0.5, 0.6, 0.5};

constexpr std::array<double, 4> kFigureEightLeft = {672, 4453, 1800, 3720};
constexpr std::array<double, 4> kFigureEightRight = {908, 4217, 2656, 3163};
// These seven delays match the first seven chain lengths; here they index the figure-eight lines.
constexpr std::array<double, 7> kFigureEightTaps = {266, 2974, 1913, 1996, 1990, 187, 1066};

// Shared by every PlateTwin in the process, not kept per instance. A value above 0.5 rounds the
// comb read delays to whole samples.
double combRounding = 0.0;

// pad + floor(length x k), never below `shortest`.
std::int32_t Scaled(double length, double k, std::int32_t pad, std::int32_t shortest) {
  // For example, 1116 at 48 kHz gives k ≈ 1.0884 and floor(1214.69) = 1214; with a pad of 8 the
  // line is 1222 long.
  return std::max(shortest, pad + static_cast<std::int32_t>(std::floor(length * k)));
}

double Clamp(double x, double low, double high) { return std::min(std::max(x, low), high); }

}  // namespace

double PlateTwin::CombRounding() { return combRounding; }

void PlateTwin::SetCombRounding(double value) { combRounding = value; }

void PlateTwin::ReadTuning(const TuningEnvironment& environment) {
  environment.ReadReal("TARNWELL_PLATE_WET", tuning_.wetGain);
  environment.ReadReal("TARNWELL_PLATE_ERFB", tuning_.reflectionFeedback);
  environment.ReadReal("TARNWELL_PLATE_EROUT", tuning_.reflectionOut);
  environment.ReadReal("TARNWELL_PLATE_FBBASE", tuning_.feedbackBase);
  environment.ReadReal("TARNWELL_PLATE_MOD", tuning_.combModDepth);
  environment.ReadReal("TARNWELL_PLATE_DAMPBASE", tuning_.dampBase);
  environment.ReadReal("TARNWELL_PLATE_DAMPSLOPE", tuning_.dampSlope);
  environment.ReadReal("TARNWELL_PLATE_TANK", tuning_.tankMode);
  // Once the base is set this way the slope drops to zero, so the figure-eight decay no longer
  // follows the size.
  if (environment.ReadReal("TARNWELL_PLATE_TANKDECAY", tuning_.tankDecayBase)) {
    tuning_.tankDecaySlope = 0.0;
  }
  environment.ReadReal("TARNWELL_PLATE_TANKDAMP", tuning_.tankDamp);
  environment.ReadReal("TARNWELL_PLATE_MODDEPTH", tuning_.tankModDepth);
  environment.ReadReal("TARNWELL_PLATE_CHAIN", tuning_.chainAmount);
  environment.ReadReal("TARNWELL_PLATE_CHAINCOEF", tuning_.chainCoef);
  environment.ReadReal("TARNWELL_PLATE_TANKTOWET", tuning_.tankToWet);
  environment.ReadReal("TARNWELL_PLATE_CHAINLOOP", tuning_.chainLoop);
  environment.ReadReal("TARNWELL_PLATE_DCHZ", tuning_.dcHz);
  environment.ReadReal("TARNWELL_PLATE_HPHZ", tuning_.highPassHz);
  environment.ReadReal("TARNWELL_PLATE_TANKMOD", tuning_.tankMod);
  environment.ReadReal("TARNWELL_PLATE_TANKMODINT", tuning_.tankModInteger);
  environment.ReadReal("TARNWELL_PLATE_ERDIFF", tuning_.reflectionDiffusion);
  // Writes the shared file-scope value, so preparing any twin changes the comb reads of all of
  // them.
  environment.ReadReal("TARNWELL_PLATE_COMBMODINT", combRounding);
}

void PlateTwin::Prepare(double sampleRate, const TuningEnvironment& environment) {
  sampleRate_ = sampleRate;
  ReadTuning(environment);
  dcCoef_ = 1.0 - std::exp(-kTwoPi * tuning_.dcHz / sampleRate);
  const double k = sampleRate / kReferenceRate;

  for (TwinLine& line : preDelay_) {
    // Two seconds of samples, e.g. 88200 at 44.1 kHz.
    line.Resize(static_cast<std::int32_t>(2.0 * sampleRate));
  }
  for (std::size_t i = 0; i < kLeftTaps.size(); ++i) {
    // Truncated to whole samples, e.g. 441 at 48 kHz becomes exactly 480.
    leftTapDelays_[i] = static_cast<std::int32_t>(kLeftTaps[i] * sampleRate / kReferenceRate);
    rightTapDelays_[i] = static_cast<std::int32_t>(kRightTaps[i] * sampleRate / kReferenceRate);
  }
  for (std::size_t i = 0; i < combs_.size(); ++i) {
    combs_[i].line.Resize(Scaled(kCombLengths[i], k, 8, 8));
  }
  for (std::size_t i = 0; i < 4; ++i) {
    inputDiffusers_[i].Resize(Scaled(kDiffuserLengths[i], k, 8, 4));
    reflectionDiffusers_[i].Resize(Scaled(kDiffuserLengths[i], k, 8, 4));
    figureEightDiffusers_[i].Resize(Scaled(kDiffuserLengths[i], k, 8, 4));
  }
  for (std::size_t h = 0; h < 2; ++h) {
    // The allpass is 4096 long at any rate; only its read delay of about 3 to 5 samples is used.
    tank_[h].allpass.Resize(4096);
    tank_[h].decay.Resize(Scaled(kTankDecayLengths[h], k, 4, 4));
    tank_[h].diffuser.Resize(Scaled(kTankDiffuserLengths[h], k, 4, 4));
    tank_[h].baseDelay = static_cast<std::int32_t>(std::floor(2.0 * 0.5));
  }
  for (std::size_t i = 0; i < chain_.size(); ++i) {
    chain_[i].Resize(Scaled(kChainLengths[i], k, 16, 4));
  }
  const std::array<const std::array<double, 4>*, 2> figureEightLengths = {&kFigureEightLeft, &kFigureEightRight};
  for (std::size_t h = 0; h < 2; ++h) {
    const std::array<double, 4>& lengths = *figureEightLengths[h];
    FigureEightHalf& half = figureEight_[h];
    half.modulated.Resize(Scaled(lengths[0], k, 16, 4));
    half.longLine.Resize(Scaled(lengths[1], k, 16, 4));
    half.allpass.Resize(Scaled(lengths[2], k, 16, 4));
    half.last.Resize(Scaled(lengths[3], k, 16, 4));
    // Left unfloored, so the modulated read can land between samples and is read cubically.
    half.readBase = lengths[0] * k;
    half.damper = 0.0;
    half.feedback = 0.0;
  }
  for (std::size_t i = 0; i < kFigureEightTaps.size(); ++i) {
    figureEightTapDelays_[i] = static_cast<std::int32_t>(kFigureEightTaps[i] * k);
  }
  figureEightLfo_.step = 0.5 / sampleRate;
  tankSines_.Prepare({0.7 / sampleRate, 0.7 / sampleRate});
  std::array<double, 8> combSteps{};
  for (std::size_t i = 0; i < 8; ++i) {
    combSteps[i] = 0.7 * kCombRateFactors[i] / sampleRate;
  }
  combSines_.Prepare(combSteps);
  // The comb sines are started only here, so a later Reset leaves their phases running.
  combSines_.Start({});
  prepared_ = true;
  Reset();
}

// Resizing a line to its own length is the clear step. Only the combs, the pre-delay and the small
// tank are cleared here, and the tank sines restart at 0 and 0.5.
void PlateTwin::Reset() {
  for (Comb& comb : combs_) {
    comb.line.Resize(comb.line.Length());
    comb.s1 = 0.0;
    comb.s2 = 0.0;
  }
  for (TwinLine& line : preDelay_) {
    line.Resize(line.Length());
  }
  for (TankHalf& half : tank_) {
    half.allpass.Resize(half.allpass.Length());
    half.decay.Resize(half.decay.Length());
    half.diffuser.Resize(half.diffuser.Length());
    half.output = 0.0;
  }
  tankSines_.Start({0.0, 0.5});
}

void PlateTwin::SetSize(double amount) {
  const double c = Clamp(amount, 0.0, 1.0);
  sizeAmount_ = c;
  // 1. and 2.: the input low-passes and the output high-passes.
  for (tarnwell::dsp::Biquad& filter : inputLowPass_) {
    // The cutoff runs from 6 kHz at size 0 to 18 kHz at size 1, capped at 0.49 of the rate. At 32
    // kHz that cap is 15680 Hz, so size 1 is held there.
    DesignTwinLowPass(filter, sampleRate_, std::min(0.49 * sampleRate_, std::max(20.0, 6000.0 + 12000.0 * c)), 0.707);
  }
  for (tarnwell::dsp::Biquad& filter : outputHighPass_) {
    // Designed at 5 Hz or more, although ProcessFrame runs this filter only while highPassHz
    // exceeds 1.
    DesignTwinHighPass(filter, sampleRate_, std::max(5.0, tuning_.highPassHz), highPassQ_);
  }
  // 3. and 4.: the decays and the damping.
  figureEightDecay_ = tuning_.tankDecayBase + c * tuning_.tankDecaySlope;
  combFeedback_ = std::min(0.96, std::max(0.0, tuning_.feedbackBase + 0.08 * c));
  combDamping_ = tuning_.dampBase - c * tuning_.dampSlope;
  // Within the clamped size this spans 0.857 to 0.937, so the 0.97 cap is never reached.
  smallTankDecay_ = std::min(0.97, 0.857 + 0.08 * c);
  // 5. Every comb.
  for (std::size_t i = 0; i < combs_.size(); ++i) {
    Comb& comb = combs_[i];
    comb.feedback = combFeedback_;
    comb.damping = combDamping_;
    comb.modulationDepth = 2.0 * tuning_.combModDepth;
    // Set from the rate, not the padded line length. For example, 1116 at 48 kHz gives 1214,
    // inside a 1222 line; RunComb still clamps the modulated delay to 2..length − 2.
    comb.baseDelay = std::floor(kCombLengths[i] * sampleRate_ / kReferenceRate);
  }
  // 6. The small tank's excursions.
  tank_[0].excursion = 2;
  // floor(2.6) is 2, so both halves get the same excursion.
  tank_[1].excursion = static_cast<std::int32_t>(std::floor(2.0 * 1.3));
}

PlateTwin::Taps PlateTwin::ReadReflections() const {
  Taps taps;
  for (std::size_t i = 0; i < kTapGains.size(); ++i) {
    taps.left += kTapGains[i] * preDelay_[0].Tap(leftTapDelays_[i]);
    // The right tap of an index is added only when the left delay of that index is positive.
    if (leftTapDelays_[i] > 0) {
      taps.right += kTapGains[i] * preDelay_[1].Tap(rightTapDelays_[i]);
    }
  }
  return taps;
}

double PlateTwin::RunComb(Comb& comb, double sine, double input) {
  // A line this short gives silence and leaves the comb's filter state untouched.
  if (comb.line.Length() <= 3) {
    return 0.0;
  }
  double delay = comb.baseDelay + sine * comb.modulationDepth;
  if (combRounding > 0.5) {
    delay = std::floor(delay + 0.5);
  }
  delay = Clamp(delay, 2.0, comb.line.Length() - 2.0);
  const double y = comb.line.ReadCubic(delay);
  // Applies two cascaded one-pole low-passes, the second with half the damping. The comb returns
  // and feeds back the filtered s2, not the raw read y.
  comb.s1 = y * (1.0 - comb.damping) + comb.damping * comb.s1;
  comb.s2 = (1.0 - comb.damping / 2.0) * comb.s1 + (comb.damping / 2.0) * comb.s2;
  comb.line.Push(comb.s2 * comb.feedback + input);
  return comb.s2;
}

double PlateTwin::RunTankHalf(TankHalf& half, double sine, double input, double g, double decay, double tankMod,
                              bool wholeReads, double& tap) {
  // With baseDelay 1 and a sine in −1..1, d runs from 3 to 3 + excursion × tankMod.
  const double d = half.baseDelay + 2.0 + half.excursion * tankMod * (sine + 1.0) / 2.0;
  const double f = wholeReads ? half.allpass.Tap(static_cast<std::int64_t>(d)) : half.allpass.ReadCubic(d);
  half.allpass.Push(f * g + input);
  // The allpass output is scaled by the decay. The caller passes the comb damping as g.
  const double u = (f - g * (f * g + input)) * decay;
  // Taken before the push, so the tap is the sample the decay line is about to drop.
  tap = half.decay.Output();
  half.decay.Push(u);
  half.output = half.diffuser.Allpass(u, g);
  return half.output;
}

double PlateTwin::Diffuse(double x) {
  for (std::size_t i = 0; i < chain_.size(); ++i) {
    // Each chain gain is capped at 0.95 to keep the allpasses stable.
    x = chain_[i].Allpass(x, std::min(0.95, kChainGains[i] * tuning_.chainAmount * tuning_.chainCoef));
  }
  return x;
}

double PlateTwin::RunFigureEightHalf(FigureEightHalf& half, double input, double crossFeedback, double readOffset) {
  const double t = half.modulated.ReadCubic(half.readBase + readOffset + 2.0);
  // Sums the other half's feedback, scaled by the decay, with the input and half the modulated
  // read. That sum is the allpass's write, and a below is its output.
  const double u = figureEightDecay_ * crossFeedback + input + 0.5 * t;
  half.modulated.Push(u);
  const double a = t - 0.5 * u;
  const double delayed = half.longLine.Output();
  half.longLine.Push(a);
  // One-pole damping of the long line's output, weighted by tankDamp.
  half.damper = (1.0 - tuning_.tankDamp) * delayed + tuning_.tankDamp * half.damper;
  const double diffused = half.allpass.Allpass(half.damper, 0.5);
  // The last line's output becomes the feedback the other half hears.
  half.feedback = half.last.Output();
  half.last.Push(diffused);
  return half.feedback;
}

PlateTwin::Taps PlateTwin::DiffuseInput(double x) {
  // 1. The four input diffusers.
  for (std::size_t i = 0; i < 4; ++i) {
    x = figureEightDiffusers_[i].Allpass(x, kDiffuserGains[i]);
  }
  // 2. The LFO.
  const double k = sampleRate_ / kReferenceRate;
  // Maps the sine from −1..1 into an offset between 0 and k × tankModDepth. The two halves get it
  // with opposite signs.
  const double m = k * tuning_.tankModDepth * (0.5 * figureEightLfo_.SineThenAdvance() + 0.5);
  // 3. and 4. The left half, then the right half, which hears the left half's new feedback.
  FigureEightHalf& left = figureEight_[0];
  FigureEightHalf& right = figureEight_[1];
  // The left half hears the right half's feedback from the previous frame. The right half then
  // hears the left's value from this frame.
  RunFigureEightHalf(left, x, right.feedback, m);
  RunFigureEightHalf(right, x, left.feedback, -m);
  // 5. The taps.
  const std::array<std::int32_t, 7>& n = figureEightTapDelays_;
  Taps out;
  out.left = left.longLine.Tap(n[0]) + left.longLine.Tap(n[1]) - left.allpass.Tap(n[2]) + left.last.Tap(n[3]) -
             right.longLine.Tap(n[4]) - right.allpass.Tap(n[5]) + right.last.Tap(n[6]);
  out.right = right.last.Tap(n[0]) + right.last.Tap(n[1]) - right.allpass.Tap(n[2]) + right.longLine.Tap(n[3]) -
              left.longLine.Tap(n[4]) - left.allpass.Tap(n[5]) + left.last.Tap(n[6]);
  out.left *= 0.6;
  out.right *= 0.6;
  return out;
}

void PlateTwin::ProcessFrame(double& left, double& right) {
  // An unprepared twin, or a pre-delay under 16 samples, passes the frame through unchanged.
  if (!prepared_ || preDelay_[0].Length() < 16) {
    return;
  }
  const double xL = left;
  const double xR = right;

  // 1. The input low-passes, into the pre-delay.
  const double aL = inputLowPass_[0].Run(xL);
  const double aR = inputLowPass_[1].Run(xR);
  preDelay_[0].Push(aL);
  preDelay_[1].Push(aR);

  // 2. The early reflections.
  Taps t = ReadReflections();

  // 3. The combs.
  const double inputL = t.left * tuning_.reflectionFeedback + aL + chainFeedback_;
  const double inputR = t.right * tuning_.reflectionFeedback + aR + chainFeedback_;
  double vL = 0.0;
  double vR = 0.0;
  std::array<std::array<double, 1>, 8> combSines{};
  combSines_.Run(combSines, 1);
  for (std::size_t i = 0; i < 8; ++i) {
    vL += RunComb(combs_[i], combSines[i][0], inputL);
  }
  for (std::size_t i = 8; i < 16; ++i) {
    vR += RunComb(combs_[i], combSines[i - 8][0], inputR);
  }
  // Averages the eight combs on each side.
  vL *= 0.125;
  vR *= 0.125;

  // 4. The input diffusers, left side first, and the small tank's inputs.
  double diffusedL = vL;
  // Both sides run through the same four diffusers, left first, so the right side meets diffuser
  // state the left has just advanced.
  for (std::size_t i = 0; i < 4; ++i) {
    diffusedL = inputDiffusers_[i].Allpass(diffusedL, kDiffuserGains[i]);
  }
  double diffusedR = vR;
  for (std::size_t i = 0; i < 4; ++i) {
    diffusedR = inputDiffusers_[i].Allpass(diffusedR, kDiffuserGains[i]);
  }
  // Each side's small-tank input includes the other half's output from the previous frame.
  const double tankInL = diffusedL + tank_[1].output;
  const double tankInR = diffusedR + tank_[0].output;

  // 5. The small tank, left half then right half.
  const bool wholeReads = tuning_.tankModInteger > 0.5;
  std::array<std::array<double, 1>, 2> tankSines{};
  tankSines_.Run(tankSines, 1);
  Taps tap;
  RunTankHalf(tank_[0], tankSines[0][0], tankInL, combDamping_, smallTankDecay_, tuning_.tankMod, wholeReads, tap.left);
  RunTankHalf(tank_[1], tankSines[1][0], tankInR, combDamping_, smallTankDecay_, tuning_.tankMod, wholeReads,
              tap.right);

  // 6. The figure-eight tank in its place.
  if (tuning_.tankMode >= 1.5) {
    const Taps large = DiffuseInput((vL + vR) / 2.0);
    tap.left = 1.85 * large.left;
    tap.right = 1.85 * large.right;
  }

  // 7. The chain.
  if (tuning_.chainAmount > 0.0) {
    const double e = Diffuse((vL + vR) / 2.0);
    chainFeedback_ = e * tuning_.chainLoop;
    // The chain output is added to both sides, with the tank taps scaled by tankToWet.
    tap.left = tuning_.tankToWet * tap.left + e;
    tap.right = tuning_.tankToWet * tap.right + e;
  } else {
    chainFeedback_ = 0.0;
  }

  // 8. The reflection diffusers, shared: left first.
  if (tuning_.reflectionDiffusion > 0.0) {
    for (std::size_t i = 0; i < 4; ++i) {
      t.left = reflectionDiffusers_[i].Allpass(t.left, kDiffuserGains[i]);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      t.right = reflectionDiffusers_[i].Allpass(t.right, kDiffuserGains[i]);
    }
  }

  // 9. The wet signal, through the output high-passes.
  double wL = tuning_.reflectionOut * 0.5 * t.left + 0.5 * tap.left;
  double wR = tuning_.reflectionOut * 0.5 * t.right + 0.5 * tap.right;
  if (tuning_.highPassHz > 1.0) {
    wL = outputHighPass_[0].Run(wL);
    wR = outputHighPass_[1].Run(wR);
  }

  // 10. The DC blocker and the mix.
  const double c = sizeAmount_;
  // dc_ is a one-pole low-pass of the wet signal; subtracting it leaves the wet high-passed.
  dc_[0] = (1.0 - dcCoef_) * dc_[0] + dcCoef_ * wL;
  dc_[1] = (1.0 - dcCoef_) * dc_[1] + dcCoef_ * wR;
  // The wet weight 0.3c² + 0.7c gives 0.425 at size 0.5 and 1 at size 1. At size 0 it is 0, so
  // only the dry input remains.
  left = xL + (wL - dc_[0]) * (0.3 * c * c + 0.7 * c) * tuning_.wetGain;
  right = xR + (wR - dc_[1]) * (0.3 * c * c + 0.7 * c) * tuning_.wetGain;
}
