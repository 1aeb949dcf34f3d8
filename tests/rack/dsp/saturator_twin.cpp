/*
 * Implements the plain reference Saturator. Prepare reads the tuning variables and designs the
 * fixed filters, and Configure takes the bay's character and amount before each block. Process
 * then redesigns coefficients and the crossover, works out block-wide drive, bias and gain, and
 * runs ProcessFrame on each frame. ProcessFrame advances the shared smoothers and envelope once,
 * then calls ProcessChannel for left and then right. Each channel is driven, has a band split off,
 * is shaped at twice the rate between zero-stuffed low-pass chains, has its DC removed and is
 * matched in level. Mode 1 (TARNWELL_SAT) shapes with the exponential curve E and a fixed output
 * gain; other modes use the per-character shapers and a power-matched gain.
 */
#include "saturator_twin.h"

#include <algorithm>
#include <cmath>

#include "rack/dsp/dsp_math.h"

using namespace tarnwell::dsp;

namespace {

// Per-character constants, indexed by the clamped character 0 to 7: driveMax caps the drive at
// full amount outside mode 1, and shapeGain and shapeQ feed ShapeCharacter.
struct CharacterTable {
  double driveMax;
  double shapeGain;
  double shapeQ;
};

// Characters 4 to 7 reuse the four curves of 0 to 3, since ShapeCharacter switches on character %
// 4, with other gains and Q values.
constexpr std::array<CharacterTable, 8> kCharacters = {{
    {10.0, 1.0, 0.35},
    {5.0, 1.0, 0.12},
    {16.0, 1.0, 0.2},
    {40.0, 1.0, 0.1},
    {6.0, 0.7, 0.4},
    {3.5, 0.7, 0.15},
    {10.0, 0.55, 0.25},
    {10.0, 0.55, 0.12},
}};

// Overrides start at -999, so any value read above -900 replaces the built-in formula.
bool IsSet(double override) { return override > -900.0; }

// Smoothstep: 0 maps to 0, 0.5 to 0.5 and 1 to 1, with zero slope at both ends, so fades start and
// stop gently.
double S(double t) { return (3.0 - 2.0 * t) * t * t; }

double Follow(double state, double value, double coefficient) { return state + (value - state) * (1.0 - coefficient); }

double RunChain(std::array<Biquad, 3>& chain, double x) {
  for (Biquad& stage : chain) {
    x = stage.Run(x);
  }
  return x;
}

// The exponential curve of mode 1 and of the split band.
double E(double x) {
  // Asymmetric: the positive side rises toward 0.30959 and the negative side toward -0.33339, with
  // slopes at zero of about 3.34 and 3.06.
  return x >= 0.0 ? 0.30959 * (1.0 - std::exp(-x / 0.09264)) : -0.33339 * (1.0 - std::exp(x / 0.10889));
}

// Linear between -lower and upper. Above the upper knee it bends toward 1 plus a slower 0.04 term,
// so it tops out at 1.04; below the lower knee it bends toward -1. Both branches meet the line at
// their knees.
double SaturatorCurve(double x, double upper, double lower) {
  if (x > upper) {
    return upper + (1.0 - upper) * (1.0 - std::exp(-3.0 * (x - upper))) + 0.04 * (1.0 - std::exp(-0.45 * (x - upper)));
  }
  if (x < -lower) {
    return -lower - (1.0 - lower) * (1.0 - std::exp(-3.0 * (-x - lower)));
  }
  return x;
}

// A path's smoothed power as a level, at most 1.
double PathLevel(double power) { return std::min(1.0, std::sqrt(2.0 * std::max(0.0, power))); }

}  // namespace

void SaturatorTwin::Prepare(double sampleRate, const TuningEnvironment& tuning) {
  sampleRate_ = sampleRate;
  tuning.ReadInteger("TARNWELL_SAT", saturatorMode_);
  tuning.ReadReal("TARNWELL_SAT_DRIVE_DB", driveDbOverride_);
  tuning.ReadReal("TARNWELL_SAT_SCALE", scaleDbOverride_);
  tuning.ReadReal("TARNWELL_SAT_BIAS", biasOverride_);
  tuning.ReadReal("TARNWELL_SAT_BIASQ", biasSlopeOverride_);
  UpdateCoefficients();
  // The product redesigns the crossover at every prepare (the design leaves that open), so that its
  // corner follows the new rate.
  splitMode_ = -1;
  UpdateFilters();
  levelCoef_ = OnePoleCoefficient(0.05, sampleRate);
  smoothCoef_ = OnePoleCoefficient(0.01, sampleRate);
  powerCoef_ = OnePoleCoefficient(0.003, sampleRate);
  // The crossfade lasts 10 ms: at 48000 Hz the step is 1/480, so 480 frames. The max keeps the
  // step at most 1 at very low rates.
  characterFadeStep_ = 1.0 / std::max(1.0, 0.01 * sampleRate);
  dcState_.fill(0.0);
}

void SaturatorTwin::Reset() {
  // Only filter histories and the DC trackers are cleared; designs, smoothers, power followers and
  // fades keep their values.
  for (auto* filters : {&postLowPass1_, &postLowPass2_, &inputHighPass_, &crossover_[0], &crossover_[1]}) {
    for (Biquad& filter : *filters) {
      filter.Clear();
    }
  }
  for (auto* bank : {&upsampler_, &downsampler_, &bandUpsampler_, &bandDownsampler_}) {
    for (Chain& chain : *bank) {
      for (Biquad& stage : chain) {
        stage.Clear();
      }
    }
  }
  dcState_.fill(0.0);
}

void SaturatorTwin::Configure(const BayControl& control) {
  const std::int32_t character = std::clamp(control.character, 0, 7);
  const std::int32_t held = character_ > 7 ? 0 : character_;
  // A change restarts the crossfade from the old character; setting the same character again
  // leaves a running fade alone.
  if (character != held) {
    characterFade_ = 0.0;
    previousCharacter_ = held;
  }
  character_ = character;
  amount_ = control.amount;
  // The bay leaves the high-pass and trim neutral, so ProcessChannel skips the input filter and
  // the character-mode trim is a factor of 1.
  inputHighPassHz_ = 0.0;
  outputTrimDb_ = 0.0;
}

void SaturatorTwin::UpdateCoefficients() {
  const double rate = sampleRate_;
  for (std::size_t c = 0; c < 2; ++c) {
    // The min only takes effect below about 34.7 kHz (17015/0.49) and 41.3 kHz (20256/0.49)
    // respectively.
    DesignLowPass(postLowPass1_[c], rate, std::min(0.49 * rate, 17015.0), 0.691);
    DesignLowPass(postLowPass2_[c], rate, std::min(0.49 * rate, 20256.0), 0.341);
    if (inputHighPassHz_ > 20.0) {
      DesignHighPass(inputHighPass_[c], rate, inputHighPassHz_, 0.707);
    } else {
      DesignPeak(inputHighPass_[c], rate, 20.0, 0.707, 0.0);
    }
    for (auto* bank : {&upsampler_, &downsampler_, &bandUpsampler_, &bandDownsampler_}) {
      for (Biquad& stage : (*bank)[c]) {
        DesignLowPass(stage, 2.0 * rate, 0.45 * rate, 0.707);
      }
    }
  }
}

void SaturatorTwin::UpdateFilters() {
  // Characters 0 and 2 split off a band, below 105 Hz or above 1720 Hz. Every other character maps
  // to mode 1, which Split() reports as unsplit.
  const std::int32_t mode = (character_ >= 0 && character_ <= 2) ? character_ : 1;
  // Redesigning only on a change keeps the crossover state and the running fade intact from block
  // to block.
  if (mode == splitMode_) {
    return;
  }
  splitMode_ = mode;
  splitFade_ = 0.0;
  // splitFade_ advances once per channel call, so twice per frame: at 48000 Hz the band fades in
  // over 240 frames.
  splitFadeStep_ = 1.0 / std::max(1.0, 0.01 * sampleRate_);
  for (auto& stages : crossover_) {
    for (Biquad& stage : stages) {
      if (mode == 0) {
        DesignLowPass(stage, sampleRate_, std::min(0.45 * sampleRate_, 105.0), 0.707);
      } else if (mode == 2) {
        DesignHighPass(stage, sampleRate_, std::min(0.45 * sampleRate_, 1720.0), 0.707);
      } else {
        stage = Biquad{};
      }
      stage.Clear();
    }
  }
}

void SaturatorTwin::Process(double* left, double* right, std::int32_t frames) {
  UpdateCoefficients();
  UpdateFilters();

  // 1. Nothing moves at an amount of 0 or below.
  const double a = std::clamp(amount_, 0.0, 1.0);
  // Returning here leaves the buffers as they came in, and the smoothers, envelope and powers do
  // not move.
  if (a <= 0.0) {
    return;
  }

  // 2. What the block takes once.
  const double driveDb = IsSet(driveDbOverride_) ? driveDbOverride_ : 40.0 * a - 21.7;
  // The mode 1 drive at amount 1 is 40 - 21.7 = 18.3 dB, about a factor of 8.2; at 0.5 it is -1.7
  // dB, about 0.82. The output scale falls as the drive rises.
  const double scaleDb = IsSet(scaleDbOverride_) ? scaleDbOverride_ : 21.7 - 20.0 * a;
  BlockValues block{};
  block.amount = a;
  // Outside mode 1 the drive grows as amount^2.2 toward driveMax: character 0 at amount 0.5 gives
  // 0.2176 × 9 + 1 ≈ 2.96.
  block.driveTarget = ModeOne()
                          ? std::pow(10.0, driveDb / 20.0)
                          : std::pow(a, 2.2) * (kCharacters[static_cast<std::size_t>(character_)].driveMax - 1.0) + 1.0;
  block.bias = IsSet(biasOverride_) ? biasOverride_ : 0.3783;
  block.biasSlope = IsSet(biasSlopeOverride_) ? biasSlopeOverride_ : 0.0;
  // At amount 1 the scale is 1.7 dB, a factor of 1.216, which times 0.3124 is about 0.38.
  block.modeOneGain = std::pow(10.0, scaleDb / 20.0) * 0.3124;

  for (std::int32_t i = 0; i < frames; ++i) {
    ProcessFrame(left[i], right[i], block);
  }
}

void SaturatorTwin::ProcessFrame(double& left, double& right, const BlockValues& block) {
  // 3. Once for both channels: the smoothers, the weights and the mode-1 envelope's normaliser.
  const double c = smoothCoef_;
  smoothDrive_ = c * smoothDrive_ + (1.0 - c) * block.driveTarget;
  smoothAmount_ = c * smoothAmount_ + (1.0 - c) * block.amount;
  FrameValues frame{};
  // The dry blend fades out as the smoothed amount reaches 0.1: at 0.05 the wet weight is S(0.5) =
  // 0.5.
  frame.wet = S(std::min(1.0, smoothAmount_ / 0.1));
  frame.characterWeight = S(characterFade_);
  if (ModeOne()) {
    const double g = smoothDrive_;
    // Peak power of the driven pair. Outside mode 1 the envelope does not move, so from a fresh
    // start the normaliser stays 1.
    const double p = std::max((g * left) * (g * left), (g * right) * (g * right));
    envelope_ += (p - envelope_) * (1.0 - powerCoef_);
  }
  const double level = std::sqrt(std::max(0.0, envelope_)) * std::sqrt(2.0);
  // Levels up to 1 keep a normaliser of 1, and larger levels are divided down to 1; the 1e-9 floor
  // avoids dividing by zero.
  frame.normaliser = level > 1e-9 ? std::min(1.0, level) / level : 1.0;

  // 4. Left, then right.
  left = ProcessChannel(0, left, block, frame);
  right = ProcessChannel(1, right, block, frame);

  // 5. The character crossfade moves on.
  characterFade_ = std::min(1.0, characterFade_ + characterFadeStep_);
}

double SaturatorTwin::ProcessChannel(std::size_t channel, double x, const BlockValues& block,
                                     const FrameValues& frame) {
  // 4.1 The optional input high-pass.
  if (inputHighPassHz_ > 20.0) {
    x = inputHighPass_[channel].Run(x);
  }
  const double x0 = x;

  // 4.2 Drive.
  splitFade_ = std::min(1.0, splitFade_ + splitFadeStep_);
  x *= smoothDrive_;

  // 4.3 The split band, and the powers of both paths.
  double b = 0.0;
  if (Split()) {
    // Two biquads in series. The band is taken out of the main path, so the two paths sum back to
    // the driven signal before shaping.
    b = S(splitFade_) * crossover_[channel][1].Run(crossover_[channel][0].Run(x));
  }
  x -= b;
  bandPower_ = Follow(bandPower_, b * b, powerCoef_);
  mainPower_ = Follow(mainPower_, x * x, powerCoef_);

  // 4.4 Upsampling: the sample, then a zero.
  const std::array<double, 2> u = {2.0 * RunChain(upsampler_[channel], x), 2.0 * RunChain(upsampler_[channel], 0.0)};

  // 4.5 Shaping at twice the rate.
  std::array<double, 2> shaped{};
  // Both double-rate values go through the same shaper; the upsampler output was doubled to make
  // up for the inserted zero.
  for (std::size_t n = 0; n < 2; ++n) {
    const double k = u[n];
    if (ModeOne()) {
      const double e = PathLevel(mainPower_) * frame.normaliser;
      // The bias offset grows with the path's level: with the default 0.3783 and e = 1, the
      // curve's input moves down by 0.3783.
      shaped[n] = E(frame.normaliser * k - (block.bias * e * e + block.biasSlope * e));
    } else {
      double y = ShapeCharacter(character_, k);
      if (frame.characterWeight < 1.0) {
        const double previous = ShapeCharacter(previousCharacter_, k);
        y = (1.0 - frame.characterWeight) * previous + frame.characterWeight * y;
      }
      shaped[n] = (1.0 - frame.wet) * k + frame.wet * y;
    }
  }

  // 4.6 Downsampling: the output for the second value is the channel's sample.
  RunChain(downsampler_[channel], shaped[0]);
  // Decimation by two: the chain sees both values, but only its second output is kept.
  double out = RunChain(downsampler_[channel], shaped[1]);

  // 4.7 The split band on its own path.
  if (Split()) {
    // The band is scaled into E's range and the scale is divided back out afterward, so the curve
    // shapes it at a level set per split mode.
    const double scale = splitMode_ == 2 ? 0.1778 : 0.1679;
    const double l = PathLevel(bandPower_) * scale;
    const double offset = block.bias * l * l + block.biasSlope * l;
    const std::array<double, 2> bands = {2.0 * RunChain(bandUpsampler_[channel], b),
                                         2.0 * RunChain(bandUpsampler_[channel], 0.0)};
    RunChain(bandDownsampler_[channel], E(bands[0] * frame.normaliser * scale - offset) / scale);
    out += RunChain(bandDownsampler_[channel], E(bands[1] * frame.normaliser * scale - offset) / scale);
  }

  // 4.8 DC removal.
  dcState_[channel] = 0.9995 * dcState_[channel] + 0.0005 * out;
  // Subtracting a slow one-pole average (0.9995 per frame) leaves a high-passed output.
  out -= dcState_[channel];

  // 4.9 Level.
  inputPower_ = Follow(inputPower_, x0 * x0, levelCoef_);
  outputPower_ = Follow(outputPower_, out * out, levelCoef_);
  // The gain that matches output power to the undriven input is kept within 1/64 to 8: an input
  // power of 0.01 against an output of 0.04 gives 0.5. Near silence it stays at 1.
  const double w = (inputPower_ > 1e-12 && outputPower_ > 1e-12)
                       ? std::min(8.0, std::max(1.0 / 64.0, std::sqrt(inputPower_ / outputPower_)))
                       : 1.0;
  if (ModeOne()) {
    out *= block.modeOneGain;
  } else {
    out *= std::pow(10.0, outputTrimDb_ / 20.0) * w;
  }

  // 4.10 The fixed low-passes of the character modes.
  if (!ModeOne() && amount_ > 0.0) {
    out = postLowPass2_[channel].Run(postLowPass1_[channel].Run(out));
  }
  return out;
}

double SaturatorTwin::ShapeCharacter(std::int32_t character, double k) const {
  const CharacterTable& table = kCharacters[static_cast<std::size_t>(character)];
  const double v = smoothAmount_;
  const double d = smoothDrive_;
  const double g = table.shapeGain;
  const double q = table.shapeQ;
  switch (character % 4) {
    case 1: {
      const double t = (3.5 * v + 1.0) * g * k;
      // For large |t| the denominator grows like |t|, so r levels off near 1/((3.5v + 1)g).
      const double r = k / std::pow(std::pow(std::fabs(t), 2.5) + 1.0, 0.4);
      return 0.3 * std::tanh(0.6 * t) + 0.7 * ((1.0 - 0.15 * v * r * r) * r + v * q * r * r);
    }
    case 2: {
      double t = (5.0 * v + 1.0) * g * k;
      t = t - std::pow(t, 3.0) / 3.0 + 0.2 * v * std::pow(t, 5.0);
      // The positive and negative halves get different tanh slopes, so the curve is asymmetric.
      return t > 0.0 ? 0.95 * std::tanh(1.1 * t) : 0.95 * std::tanh(0.9 * t);
    }
    case 3: {
      const double h = 0.7 - 0.2 * v;
      const double upper = (1.0 - v * q) * h;
      const double lower = (1.0 + v * q) * h;
      const double gain = (8.0 * v + 1.0) * g;
      const double o = 0.22 * v * d * q * gain;
      // Subtracting the curve's value at the offset alone makes a zero input give a zero output.
      return SaturatorCurve(gain * k + o, upper, lower) - SaturatorCurve(o, upper, lower);
    }
    default: {
      const double p = (4.0 * v + 1.5) * g;
      const double s = v * q;
      // z is the curve's value at zero input; removing it, along with a small square term, takes
      // out most of the DC that the bias s adds.
      const double z = std::tanh(0.8 * p * s);
      const double offset = z + 0.05 * v * z * z;
      const double w = s + k;
      const double y = w >= 0.0 ? std::tanh(0.8 * p * w) : -0.95 * std::tanh(-1.4 * p * w);
      return y - offset;
    }
  }
}
