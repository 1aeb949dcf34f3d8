/*
 * Runs a stereo reverb chunk by chunk. The input is low-passed and pushed through tapped pre-delay
 * lines for early reflections. Those reflections, with the input, feed modulated comb pairs whose
 * damped sum is diffused into a two-half tank, or the figure-eight tank takes the tank's place.
 * The result is mixed with the dry signal after an optional high-pass and a DC blocker. Prepare
 * sizes every line from the rate and tuning and resets. SetSize then derives filters, feedbacks
 * and decays from the size amount and must follow Prepare. Process cuts blocks into chunks of at
 * most ChunkFrames, so the combs read only frames already in their lines, and runs each chunk in
 * stack arrays with four lanes or two.
 */
#include "rack/dsp/plate_block.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <emmintrin.h>
#include <new>

#include "rack/dsp/block_tunings.h"
#include "rack/dsp/clamp_unit.h"
#include "rack/dsp/dsp_math.h"
#include "rack/dsp/stereo_frames.h"

namespace tarnwell::dsp {

namespace {

// Table lengths and tap delays are samples at this rate and scale by rate / 44100: at 48 kHz the
// 1116-sample comb gets a base delay of floor(1214.69) = 1214.
constexpr double kReferenceRate = 44100.0;
// A pre-delay ring of 96000 slots at 48 kHz.
constexpr double kPreDelaySeconds = 2.0;
// Below this Process leaves the buffers untouched: an unprepared block, or any rate under 8 Hz,
// where 2 s holds fewer than 16 slots.
constexpr std::int32_t kShortestPreDelay = 16;

constexpr std::array<double, 6> kLeftTaps = {441.0, 661.0, 882.0, 1102.0, 1323.0, 1543.0};
constexpr std::array<double, 6> kRightTaps = {529.0, 749.0, 970.0, 1190.0, 1411.0, 1631.0};
constexpr std::array<double, 6> kTapGains = {0.5, 0.4, 0.3, 0.25, 0.2, 0.15};

constexpr std::array<double, 16> kCombLengths = {1116.0, 1188.0, 1277.0, 1356.0, 1422.0, 1491.0, 1557.0, 1617.0,
                                                 1139.0, 1211.0, 1300.0, 1379.0, 1445.0, 1514.0, 1580.0, 1640.0};
// Comb pair k's LFO runs at 0.7 Hz times factor k and is shared by its left and right combs.
constexpr std::array<double, 8> kCombRateFactors = {0.8,         0.857142857, 0.914285714, 0.971428571,
                                                    1.028571429, 1.085714286, 1.142857143, 0.8};
constexpr double kCombLfoHz = 0.7;
// Times combModDepth: a depth of 1 swings each comb's delay up to 2 samples either side of its
// base.
constexpr double kCombDepthSamples = 2.0;
constexpr std::int32_t kCombPad = 8;
constexpr std::int32_t kShortestComb = 8;
constexpr double kCombMix = 0.125;
// Bounds the rotated comb LFOs' magnitude, which rounding may carry a little above 1.
constexpr double kLfoOvershoot = 1.001;
// feedbackBase + 0.08 x size, held within 0 to 0.96.
constexpr double kHighestCombFeedback = 0.96;
constexpr double kCombFeedbackPerAmount = 0.08;

constexpr std::int32_t kShortestLine = 4;

// A power of two, so whole-sample reads wrap with a mask.
constexpr std::int32_t kTankAllpassLength = 4096;
constexpr std::array<double, 2> kTankDecayLengths = {1102.0, 970.0};
constexpr std::array<double, 2> kTankDiffuserLengths = {1323.0, 1190.0};
constexpr std::int32_t kTankPad = 4;
constexpr double kTankLfoHz = 0.7;
constexpr double kTankReadPad = 2.0;
// Keeps both read paths of the tank's modulated allpass inside its line, whatever the tuning.
constexpr double kShortestTankRead = 2.0;
constexpr double kLongestTankRead = kTankAllpassLength - 2.0;
constexpr double kSmallTankDecayBase = 0.857;
constexpr double kSmallTankDecayPerAmount = 0.08;
// 0.857 + 0.08 x size, capped here: size 0.5 gives 0.897.
constexpr double kHighestSmallTankDecay = 0.97;
constexpr double kRightExcursionFactor = 1.3;

constexpr std::array<double, 8> kChainLengths = {266.0, 2974.0, 1913.0, 1996.0, 1990.0, 187.0, 1066.0, 353.0};
constexpr std::array<double, 8> kChainGains = {0.5, 0.6, 0.5, 0.6, 0.625, 0.5, 0.6, 0.5};
constexpr std::int32_t kChainPad = 16;
constexpr double kHighestChainGain = 0.95;

// A tankMode of 1.5 or more selects the figure-eight tank, which only then has lines sized.
constexpr double kFigureEightModeFrom = 1.5;
constexpr double kFigureEightGain = 1.85;
constexpr double kLowestInputLowPassHz = 20.0;
constexpr double kInputLowPassHz = 6000.0;
constexpr double kInputLowPassHzPerAmount = 12000.0;
constexpr double kHighestCornerShareOfRate = 0.49;
constexpr double kInputLowPassQ = 0.707;
constexpr double kLowestHighPassHz = 5.0;
// A highPassHz of 1 Hz or less turns the output high-pass off; otherwise it is designed at no less
// than 5 Hz.
constexpr double kHighPassOffBelowHz = 1.0;

// Process-wide, so one setting governs every block; above 0.5 comb delays round to whole samples.
std::atomic<double> combRounding{0.0};

}  // namespace

// Scratch for one chunk, each array on its own cache line; kLaneSlack entries past kChunkFrames
// give room for a last W-wide load or store.
struct PlateBlock::ChunkArrays {
  alignas(64) std::array<StereoFrame, kChunkFrames> dry;
  alignas(64) std::array<StereoFrame, kChunkFrames> filtered;
  alignas(64) OscillatorRuns lfo;
  alignas(64) std::array<std::array<double, kChunkFrames + kLaneSlack>, 2> sides;
  alignas(64) InterleavedChunk reflections;
  alignas(64) InterleavedChunk combInputs;
  alignas(64) std::array<double, kChunkFrames + kLaneSlack> delays;
  alignas(64) CombPairs damped;
  alignas(64) InterleavedChunk combs;
  alignas(64) std::array<double, kChunkFrames> mid;
  alignas(64) std::array<double, kChunkFrames> echoes;
  alignas(64) std::array<std::array<double, kChunkFrames>, 2> sines;
  alignas(64) std::array<StereoFrame, kChunkFrames> out;
  // For the pre-delay's tap reads that meet slots it has not held since its reset.
  alignas(64) std::array<std::array<double, kChunkFrames + kLaneSlack>, kTaps> tapReads;
};

// GCC for 64-bit Windows keeps the stack aligned to 16 bytes only, where half the four-lane loads and
// stores of a chunk's arrays would straddle two cache lines; so the arrays go at a cache line's start
// within a stack buffer of bytes. Left uninitialised, as local arrays are.
struct PlateBlock::ChunkBuffer {
  static constexpr std::size_t kAlignment = alignof(ChunkArrays);
  unsigned char bytes[sizeof(ChunkArrays) + kAlignment];

  [[gnu::always_inline]] ChunkArrays& Arrays() {
    // Bytes up to the next multiple of the alignment: a buffer 48 bytes past a 64-byte boundary
    // skips 16.
    const std::size_t skip = (kAlignment - reinterpret_cast<std::uintptr_t>(bytes) % kAlignment) % kAlignment;
    // Begins the arrays' lifetime without initialising them; each chunk calls this once.
    return *new (bytes + skip) ChunkArrays;
  }
};

// True only under a GCC-compatible x86 compiler on a CPU reporting both AVX2 and FMA, the
// instructions ProcessChunkWide is built for.
bool PlateWideVectorsAvailable() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

double PlateCombRounding() { return combRounding.load(std::memory_order_relaxed); }

void SetPlateCombRounding(double value) { combRounding.store(value, std::memory_order_relaxed); }

// Each variable overwrites its field only when set. Setting TANKDECAY also zeroes the slope, so
// the figure-eight decay stops following the size.
void PlateTuning::Read(const TuningEnvironment& environment) {
  environment.ReadReal("TARNWELL_PLATE_WET", wetGain);
  environment.ReadReal("TARNWELL_PLATE_ERFB", reflectionFeedback);
  environment.ReadReal("TARNWELL_PLATE_EROUT", reflectionOut);
  environment.ReadReal("TARNWELL_PLATE_FBBASE", feedbackBase);
  environment.ReadReal("TARNWELL_PLATE_MOD", combModDepth);
  environment.ReadReal("TARNWELL_PLATE_DAMPBASE", dampBase);
  environment.ReadReal("TARNWELL_PLATE_DAMPSLOPE", dampSlope);
  environment.ReadReal("TARNWELL_PLATE_TANK", tankMode);
  if (environment.ReadReal("TARNWELL_PLATE_TANKDECAY", tankDecayBase)) {
    tankDecaySlope = 0.0;
  }
  environment.ReadReal("TARNWELL_PLATE_TANKDAMP", tankDamp);
  environment.ReadReal("TARNWELL_PLATE_MODDEPTH", tankModDepth);
  environment.ReadReal("TARNWELL_PLATE_CHAIN", chainAmount);
  environment.ReadReal("TARNWELL_PLATE_CHAINCOEF", chainCoef);
  environment.ReadReal("TARNWELL_PLATE_TANKTOWET", tankToWet);
  environment.ReadReal("TARNWELL_PLATE_CHAINLOOP", chainLoop);
  environment.ReadReal("TARNWELL_PLATE_DCHZ", dcHz);
  environment.ReadReal("TARNWELL_PLATE_HPHZ", highPassHz);
  environment.ReadReal("TARNWELL_PLATE_TANKMOD", tankMod);
  environment.ReadReal("TARNWELL_PLATE_TANKMODINT", tankModInteger);
  environment.ReadReal("TARNWELL_PLATE_ERDIFF", reflectionDiffusion);
  // Comb rounding lives outside the tuning: starting from the current value, a set variable
  // changes it for every block.
  double rounding = PlateCombRounding();
  if (environment.ReadReal("TARNWELL_PLATE_COMBMODINT", rounding)) {
    SetPlateCombRounding(rounding);
  }
}

void PlateBlock::Prepare(const BayPrepareContext& context) { Prepare(context.sampleRate, context.blockTunings.plate); }

// Order matters below: comb lines, base delays and depth must all be set before PairedReadsFit
// checks reads against them.
void PlateBlock::Prepare(double sampleRate, const PlateTuning& tuning) {
  sampleRate_ = sampleRate;
  tuning_ = tuning;
  const double scale = sampleRate / kReferenceRate;
  // One-pole coefficient 1 - exp(-2 pi dcHz / rate): 5 Hz at 48 kHz gives about 0.00065.
  dcCoef_ = 1.0 - std::exp(-kTwoPi * tuning.dcHz / sampleRate);

  const auto preDelayLength = static_cast<std::int32_t>(kPreDelaySeconds * sampleRate);
  // A tap of no delay reads what went in a whole line before, as one of the line's length does.
  const auto tapDelay = [&](double length) {
    const auto delay = static_cast<std::int32_t>(length * sampleRate / kReferenceRate);
    return delay > 0 ? delay : preDelayLength;
  };
  std::int32_t longestTap = 0;
  rightTaps_ = 0;
  for (std::size_t i = 0; i < kTaps; ++i) {
    leftTapDelays_[i] = tapDelay(kLeftTaps[i]);
    longestTap = std::max(longestTap, leftTapDelays_[i]);
    // At 50 Hz the first two left taps scale to 0.5 and 0.75 samples, so their right taps are
    // dropped and rightTaps_ ends at 4.
    if (kLeftTaps[i] * sampleRate / kReferenceRate >= 1.0) {
      // The right side's taps in the order they are added, with their gains.
      rightTapDelays_[rightTaps_] = tapDelay(kRightTaps[i]);
      rightTapGains_[rightTaps_] = kTapGains[i];
      longestTap = std::max(longestTap, rightTapDelays_[rightTaps_]);
      ++rightTaps_;
    }
  }
  for (PreDelayLine& line : preDelay_) {
    // Both lines are sized for the longest tap of either side.
    line.Resize(preDelayLength, longestTap, kChunkFrames, static_cast<std::int32_t>(kLaneSlack));
  }
  std::array<std::int32_t, kCombs> combLengths{};
  for (std::size_t i = 0; i < kCombs; ++i) {
    combLengths[i] = ScaledLength(kCombLengths[i], scale, kCombPad, kShortestComb);
  }
  combLines_.Resize(combLengths);
  inputDiffusers_.Prepare(scale);
  reflectionDiffusers_.Prepare(scale);
  for (std::size_t h = 0; h < tank_.size(); ++h) {
    TankHalf& half = tank_[h];
    half.allpass.Resize(kTankAllpassLength);
    half.decay.Resize(ScaledLength(kTankDecayLengths[h], scale, kTankPad, kShortestLine));
    half.diffuser.Resize(ScaledLength(kTankDiffuserLengths[h], scale, kTankPad, kShortestLine));
    // With kTankReadPad the tank's reads start from 3 slots back; the excursion adds up to 2 x
    // tankMod more.
    half.baseDelay = 1;
  }
  const double tankStep = kTankLfoHz / sampleRate;
  // Both halves run at 0.7 Hz; Reset starts them half a cycle apart.
  tankSines_.Prepare({tankStep, tankStep});
  // The comb LFOs run on from where they were.
  const std::array<double, kCombsPerSide> combPhases = combSines_.Phases();
  for (std::size_t i = 0; i < kCombsPerSide; ++i) {
    // At 48 kHz pair 0 steps 0.56 / 48000, about 1.17e-5 of a cycle per frame.
    combPhaseStep_[i] = kCombLfoHz * kCombRateFactors[i] / sampleRate_;
  }
  combSines_.Prepare(combPhaseStep_);
  // The phases saved before the new steps were set.
  combSines_.Start(combPhases);
  for (std::size_t i = 0; i < kCombs; ++i) {
    // The floor of the unpadded scaled length: 1116 at 48 kHz gives 1214.
    combBaseDelay_[i] = std::floor(kCombLengths[i] * (sampleRate_ / kReferenceRate));
  }
  for (std::size_t k = 0; k < kCombsPerSide; ++k) {
    // Right base delay less left: 1139 - 1116 = 23 for pair 0 at 44.1 kHz.
    pairOffsets_[k] = static_cast<std::int32_t>(combBaseDelay_[k + kCombsPerSide] - combBaseDelay_[k]);
  }
  combDepth_ = kCombDepthSamples * tuning_.combModDepth;
  // Decides between the paired reads in ReadCombs and ReadCombsClamped.
  pairedReads_ = PairedReadsFit();
  wide_ = tuning.wideVectors;
  for (std::size_t i = 0; i < chain_.size(); ++i) {
    chain_[i].Resize(ScaledLength(kChainLengths[i], scale, kChainPad, kShortestLine));
  }
  // The large tank's lines are sized only when it is selected.
  if (tuning.tankMode >= kFigureEightModeFrom) {
    figureEight_.Prepare(sampleRate);
  } else {
    figureEight_.Release();
  }
  // -1 lies outside the clamped range, so the next SetSize always redesigns.
  designedSize_ = -1.0;
  Reset();
}

void PlateBlock::SetSize(double amount) {
  const double c = ClampToUnit(amount);
  // Stored before the early return, since each chunk's wet scale reads it.
  sizeAmount_ = c;
  if (c == designedSize_) {
    return;
  }
  designedSize_ = c;
  Biquad design;
  // 6000 + 12000 x size, at least 20 Hz and at most 0.49 of the rate: size 1 gives 18000 Hz at
  // 44.1 kHz but 15680 Hz at 32 kHz.
  const double lowPassHz = std::min(kHighestCornerShareOfRate * sampleRate_,
                                    std::max(kLowestInputLowPassHz, kInputLowPassHz + kInputLowPassHzPerAmount * c));
  DesignLowPass(design, sampleRate_, lowPassHz, kInputLowPassQ);
  inputLowPass_.SetCoefficients(design);
  DesignHighPass(design, sampleRate_, std::max(kLowestHighPassHz, tuning_.highPassHz), highPassQ_);
  outputHighPass_.SetCoefficients(design);

  figureEightDecay_ = tuning_.tankDecayBase + c * tuning_.tankDecaySlope;
  combFeedback_ = std::min(kHighestCombFeedback, std::max(0.0, tuning_.feedbackBase + kCombFeedbackPerAmount * c));
  // The same damping serves as the small tank's allpass gain in MixChunkWith.
  combDamping_ = tuning_.dampBase - c * tuning_.dampSlope;
  smallTankDecay_ = std::min(kHighestSmallTankDecay, kSmallTankDecayBase + kSmallTankDecayPerAmount * c);

  tank_[0].excursion = 2;
  // floor(2 x 1.3) = 2, the same whole excursion as the left half.
  tank_[1].excursion = static_cast<std::int32_t>(std::floor(2.0 * kRightExcursionFactor));

  const double chainScale = tuning_.chainAmount * tuning_.chainCoef;
  for (std::size_t i = 0; i < chainGains_.size(); ++i) {
    // Scaled by chainAmount x chainCoef and capped at 0.95, with no lower bound.
    chainGains_[i] = std::min(kHighestChainGain, kChainGains[i] * chainScale);
  }
}

bool PlateBlock::PairedReadsFit() const {
  // A rounded delay may move half a sample further; the margin covers the rotation's overshoot.
  const double reach = std::fabs(combDepth_) * kLfoOvershoot + 0.5;
  // NaN and infinite depths fail this comparison too. Depth 2 gives a reach of 2.502, so a 1214
  // base needs 1211.498 at least 2 and 1216.502 within LongestRead.
  if (!(reach < 1e6)) {
    return false;
  }
  for (std::size_t i = 0; i < kCombs; ++i) {
    if (combBaseDelay_[i] - reach < 2.0 || combBaseDelay_[i] + reach > combLines_.LongestRead(i)) {
      return false;
    }
  }
  return true;
}

// The longest chunk in which every comb read reaches only frames written before the chunk, since
// the combs take its input only at its end; it is also no longer than the pre-delay length less
// its longest tap.
std::int32_t PlateBlock::ChunkFrames() const {
  // A read's whole delay is at least the shortest comb less the excursion, rounded down; the
  // rotated LFO may overshoot 1 by a few rounding steps, which the margin covers.
  double shortest = combBaseDelay_[0];
  for (const double base : combBaseDelay_) {
    shortest = std::min(shortest, base);
  }
  const double lowest = shortest - std::fabs(combDepth_) * kLfoOvershoot - 1.0;
  // NaN fails as well, so such tunings run one frame at a time.
  if (!(lowest >= 2.0)) {
    return 1;
  }
  // Every tap has at least one frame of delay (see Prepare).
  std::int32_t longestTap = 0;
  for (std::size_t i = 0; i < kTaps; ++i) {
    longestTap = std::max(longestTap, leftTapDelays_[i]);
  }
  for (std::size_t i = 0; i < rightTaps_; ++i) {
    longestTap = std::max(longestTap, rightTapDelays_[i]);
  }
  // At 44.1 kHz with depth 2: 1116 - 2.002 - 1 = 1112.998, floored less one gives 1111, then
  // capped at kChunkFrames.
  const double combFrames = std::min(static_cast<double>(kChunkFrames), std::floor(lowest) - 1.0);
  // The pre-delay bound at 44.1 kHz is 88200 - 1631 = 86569; the result is never below 1.
  return std::max(1, std::min(static_cast<std::int32_t>(combFrames), preDelay_[0].Length() - longestTap));
}

// Reads every comb at its modulated delay into damped, frame by frame, with pair k's left and
// right combs in columns 2k and 2k + 1. It damps them in two stages, W lanes at a time, and writes
// each side's scaled sum into means. With inputs it also writes feedback x damped + input into the
// lines and advances them. Without inputs, the damped samples replace the reads for PushCombs.
template <int W>
[[gnu::always_inline]] inline void PlateBlock::ReadCombs(std::int32_t frames, const OscillatorRuns& lfo,
                                                         CombPairs& damped, InterleavedChunk& means,
                                                         const InterleavedChunk* inputs,
                                                         std::array<double, kChunkFrames + kLaneSlack>& delays) {
  const auto count = static_cast<std::size_t>(frames);
  CombPairs& reads = damped;
  if (pairedReads_) {
    for (std::size_t k = 0; k < kCombsPerSide; ++k) {
      PlateLanes<W> lowest;
      PlateLanes<W> highest;
      for (std::int32_t f = 0; f < frames; f += W) {
        PlateLanes<W> offset;
        std::memcpy(&offset, lfo[k].data() + f, sizeof offset);
        // Base 1214, depth 2 and LFO 0.25 give 1214.5.
        PlateLanes<W> delay = combBaseDelay_[k] + offset * combDepth_;
        // Adding 0.5 then truncating rounds to nearest: 1214.5 becomes 1215.
        if (roundCombDelays_) {
          // Positive, so truncation is the floor.
          delay = __builtin_convertvector(__builtin_convertvector(delay + 0.5, PlateLaneInts<W>), PlateLanes<W>);
        }
        std::memcpy(delays.data() + f, &delay, sizeof delay);
        lowest = f == 0 ? delay : (delay < lowest ? delay : lowest);
        highest = f == 0 ? delay : (delay > highest ? delay : highest);
      }
      // The padding lanes of the last vector hold the last frame's delay, so they change nothing.
      double low = lowest[0];
      double high = highest[0];
      for (int lane = 1; lane < W; ++lane) {
        low = std::min(low, lowest[lane]);
        high = std::max(high, highest[lane]);
      }
      const auto lowWhole = static_cast<std::int32_t>(low);
      // Passes the whole part every delay of the chunk shares, or -1 when they straddle one:
      // 1213.2 to 1213.9 gives 1213, 1213.9 to 1214.1 gives -1.
      const std::int32_t steadyWhole = static_cast<std::int32_t>(high) == lowWhole ? lowWhole : -1;
      combLines_.ReadPairRun<W>(k, k + kCombsPerSide, pairOffsets_[k], delays.data(), steadyWhole, reads.data() + 2 * k,
                                kCombs, frames);
    }
  } else {
    ReadCombsClamped(frames, lfo, reads);
  }

  // Lanes hold left comb k and right comb k for W / 2 pairs.
  constexpr std::size_t kGroups = kCombs / W;
  // Filled lane by lane, never through their addresses, so that the states stay in registers.
  std::array<PlateLanes<W>, kGroups> lowPass;
  std::array<PlateLanes<W>, kGroups> smooth;
  for (std::size_t g = 0; g < kGroups; ++g) {
    for (int lane = 0; lane < W; ++lane) {
      // With W = 4, lane 3 of group 1 holds pair 3's right comb.
      lowPass[g][lane] = combLowPass_[W / 2 * g + static_cast<std::size_t>(lane / 2)][lane % 2];
      smooth[g][lane] = combSmooth_[W / 2 * g + static_cast<std::size_t>(lane / 2)][lane % 2];
    }
  }
  // lowPass = (1 - d) read + d lowPass, then smooth = (1 - d/2) lowPass + (d/2) smooth; d = 0.2
  // gives 0.8, 0.1 and 0.9.
  const double d = combDamping_;
  const double takeLowPass = 1.0 - d;
  const double keepSmooth = d / 2.0;
  const double takeSmooth = 1.0 - d / 2.0;
  const double feedback = combFeedback_;
  // Lane 2j + s of group g is the comb of side s at position W / 2 g + j, which lies that many lines in.
  std::array<std::size_t, kCombs> lineOffsets;
  for (std::size_t g = 0; g < kGroups; ++g) {
    for (int lane = 0; lane < W; ++lane) {
      // With W = 4, group 1 lane 3 is comb 3 + kCombsPerSide.
      const std::size_t comb = W / 2 * g + static_cast<std::size_t>(lane / 2) + kCombsPerSide * (lane % 2);
      lineOffsets[W * g + static_cast<std::size_t>(lane)] = comb * combLines_.Stride();
    }
  }
  double* lines = combLines_.Line(0);
  // One frame of the filters; each group's fed samples (feedback x damped + input) go to fed[g], or,
  // without inputs, the damped samples back over the frame's reads.
  const auto step = [&](std::size_t f, std::array<PlateLanes<W>, kGroups>& fed) [[gnu::always_inline]] {
    // Row f of the reads, kCombs values per frame.
    double* frame = reads.data() + kCombs * f;
    PlateLanes<W> sum{};
    PlateLanes<W> input{};
    if (inputs != nullptr) {
      for (int lane = 0; lane < W; ++lane) {
        // Even lanes take the left input, odd lanes the right.
        input[lane] = (*inputs)[2 * f + static_cast<std::size_t>(lane % 2)];
      }
    }
#pragma GCC unroll 8
    for (std::size_t g = 0; g < kGroups; ++g) {
      PlateLanes<W> read;
      std::memcpy(&read, frame + W * g, sizeof read);
      lowPass[g] = read * takeLowPass + d * lowPass[g];
      smooth[g] = takeSmooth * lowPass[g] + keepSmooth * smooth[g];
      sum += smooth[g];
      if (inputs != nullptr) {
        fed[g] = smooth[g] * feedback + input;
      } else {
        std::memcpy(frame + W * g, &smooth[g], sizeof smooth[g]);
      }
    }
    double left = sum[0];
    double right = sum[1];
    // Even lanes add to the left sum, odd lanes to the right, each then scaled by 1/8.
    for (int lane = 2; lane < W; lane += 2) {
      left += sum[lane];
      right += sum[lane + 1];
    }
    means[2 * f] = left * kCombMix;
    means[2 * f + 1] = right * kCombMix;
  };
  std::size_t f = 0;
  if (inputs != nullptr) {
    // W frames at a time, so that each comb's W new samples go to its line as one store.
    for (; f + W <= count; f += W) {
      std::array<std::array<PlateLanes<W>, kGroups>, W> fed;
#pragma GCC unroll 8
      for (std::size_t j = 0; j < W; ++j) {
        step(f + j, fed[j]);
      }
      double* slot = lines + combLines_.Slot(static_cast<std::int32_t>(f));
#pragma GCC unroll 8
      for (std::size_t g = 0; g < kGroups; ++g) {
        std::array<PlateLanes<W>, W> byComb;
        for (std::size_t j = 0; j < W; ++j) {
          byComb[j] = fed[j][g];
        }
        // After the transpose each vector holds one comb's W consecutive frames, stored from frame
        // f's slot.
        TransposeLanes<W>(byComb);
#pragma GCC unroll 8
        for (std::size_t lane = 0; lane < W; ++lane) {
          std::memcpy(slot + lineOffsets[W * g + lane], &byComb[lane], sizeof byComb[lane]);
        }
      }
    }
    combLines_.MoveOverflow(static_cast<std::int32_t>(f), W);
  }
  // The frames left over, or every frame when there are no inputs.
  for (; f < count; ++f) {
    std::array<PlateLanes<W>, kGroups> fed;
    step(f, fed);
    if (inputs != nullptr) {
      double* slot = lines + combLines_.Slot(static_cast<std::int32_t>(f));
#pragma GCC unroll 8
      for (std::size_t g = 0; g < kGroups; ++g) {
#pragma GCC unroll 8
        for (int lane = 0; lane < W; ++lane) {
          slot[lineOffsets[W * g + static_cast<std::size_t>(lane)]] = fed[g][lane];
        }
      }
    }
  }
  // Filter states go back only once the whole chunk is done.
  for (std::size_t g = 0; g < kGroups; ++g) {
    for (int lane = 0; lane < W; ++lane) {
      combLowPass_[W / 2 * g + static_cast<std::size_t>(lane / 2)][lane % 2] = lowPass[g][lane];
      combSmooth_[W / 2 * g + static_cast<std::size_t>(lane / 2)][lane % 2] = smooth[g][lane];
    }
  }
  if (inputs != nullptr) {
    combLines_.CopyHeads();
    combLines_.Advance(frames);
  }
}

// Comb by comb, each read clamped to its own line, for tunings whose modulation reaches past a
// comb's ends.
void PlateBlock::ReadCombsClamped(std::int32_t frames, const OscillatorRuns& lfo, CombPairs& reads) {
  const auto count = static_cast<std::size_t>(frames);
  for (std::size_t i = 0; i < kCombs; ++i) {
    std::array<double, kChunkFrames> delays;
    std::array<double, kChunkFrames> values;
    // Both combs of a pair share one oscillator.
    const std::array<double, kChunkFrames + kLaneSlack>& oscillator = lfo[i % kCombsPerSide];
    for (std::size_t f = 0; f < count; ++f) {
      delays[f] = combBaseDelay_[i] + oscillator[f] * combDepth_;
    }
    if (roundCombDelays_) {
      for (std::size_t f = 0; f < count; ++f) {
        delays[f] = std::floor(delays[f] + 0.5);
      }
    }
    combLines_.ReadCubicRun(i, delays.data(), values.data(), frames);
    // The left comb of pair k goes to column 2k, the right to 2k + 1.
    const std::size_t column = 2 * (i % kCombsPerSide) + i / kCombsPerSide;
    for (std::size_t f = 0; f < count; ++f) {
      reads[kCombs * f + column] = values[f];
    }
  }
}

template <int W>
inline void PlateBlock::PushCombs(std::int32_t frames, const CombPairs& damped, const InterleavedChunk& inputs) {
  for (std::size_t k = 0; k < kCombsPerSide; ++k) {
    combLines_.WritePairRun<W>(k, k + kCombsPerSide, damped.data() + 2 * k, kCombs, combFeedback_, inputs.data(), 2,
                               frames);
  }
  combLines_.Advance(frames);
}

void PlateBlock::Process(double* left, double* right, std::int32_t frames) {
  if (preDelay_[0].Length() < kShortestPreDelay) {
    return;
  }
  // Read once per block, so a change takes effect at the next call.
  roundCombDelays_ = PlateCombRounding() > 0.5;
  const std::int32_t chunk = ChunkFrames();
  // 512 frames in chunks of 200 run as 200, 200 and 112.
  for (std::int32_t start = 0; start < frames; start += chunk) {
    const std::int32_t count = std::min(chunk, frames - start);
    if (wide_) {
      ProcessChunkWide(left + start, right + start, count);
    } else {
      ProcessChunkNarrow(left + start, right + start, count);
    }
  }
}

// Stage by stage over the chunk. The combs read frames pushed before it and get this chunk's input at
// its end; only the tanks and the filters carry one frame into the next within it.
template <int W>
[[gnu::always_inline]] inline void PlateBlock::RunChunk(ChunkArrays& arrays, double* left, double* right,
                                                        std::int32_t frames) {
  if (frames <= 0) {
    return;
  }
  const auto count = static_cast<std::size_t>(frames);
  std::array<StereoFrame, kChunkFrames>& dry = arrays.dry;
  LoadFrames(left, right, dry.data(), frames);
  std::array<StereoFrame, kChunkFrames>& filtered = arrays.filtered;
  FilterInput(dry.data(), filtered.data(), frames);
  OscillatorRuns& lfo = arrays.lfo;
  combSines_.Run(lfo, frames);
  // The lanes past the chunk repeat its last frame.
  for (std::array<double, kChunkFrames + kLaneSlack>& run : lfo) {
    // Needs count of at least 1, which the guard above ensures.
    std::fill(run.begin() + frames, run.begin() + frames + kLaneSlack, run[count - 1]);
  }

  InterleavedChunk& reflections = arrays.reflections;
  ReflectChunk<W>(arrays, frames);
  InterleavedChunk& combInputs = arrays.combInputs;
  for (std::size_t f = 0; f < count; ++f) {
    for (std::size_t s = 0; s < 2; ++s) {
      // Each comb input is its side's reflection times reflectionFeedback plus the low-passed
      // input.
      combInputs[2 * f + s] = reflections[2 * f + s] * tuning_.reflectionFeedback + filtered[f][s];
    }
  }

  // Without a chain looped back, the combs' inputs are known now and the damping loop writes them.
  const bool chain = tuning_.chainAmount > 0.0;
  const bool looped = chain && tuning_.chainLoop != 0.0;
  CombPairs& damped = arrays.damped;
  InterleavedChunk& combs = arrays.combs;
  // With the chain looped, null leaves the line writes to PushCombs, after the chain has run.
  ReadCombs<W>(frames, lfo, damped, combs, looped ? nullptr : &combInputs, arrays.delays);
  std::array<double, kChunkFrames>& mid = arrays.mid;
  for (std::size_t f = 0; f < count; ++f) {
    // The mono mid of the two comb sums, taken before diffusion, feeds the chain and the
    // figure-eight tank.
    mid[f] = (combs[2 * f] + combs[2 * f + 1]) / 2.0;
  }
  // Both sides pass through the same four lines, left first.
  InterleavedChunk& diffused = combs;
  inputDiffusers_.RunInPlace(diffused.data(), 2 * frames);

  // Each frame's comb input takes the chain's output of the frame before.
  std::array<double, kChunkFrames>& echoes = arrays.echoes;
  if (chain) {
    // The chain's allpasses run in series, in place, over a copy of mid.
    std::copy_n(mid.begin(), count, echoes.begin());
    for (std::size_t i = 0; i < chain_.size(); ++i) {
      chain_[i].RunAllpass(chainGains_[i], echoes.data(), frames);
    }
  }
  if (looped) {
    for (std::size_t f = 0; f < count; ++f) {
      // chainFeedback_ carries the last echo across chunks, so a chunk's first frame takes the
      // previous chunk's final echo.
      combInputs[2 * f] += chainFeedback_;
      combInputs[2 * f + 1] += chainFeedback_;
      chainFeedback_ = echoes[f] * tuning_.chainLoop;
    }
    PushCombs<W>(frames, damped, combInputs);
  }

  if (tuning_.reflectionDiffusion > 0.0) {
    // This runs after the reflections have fed the combs, so only the reflections mixed into the
    // wet output are diffused.
    reflectionDiffusers_.RunInPlace(reflections.data(), 2 * frames);
  }
  MixChunk(arrays, diffused, chain, frames, left, right);
}

// Multiplies and adds fused: fewer instructions in every loop, each rounding once instead of twice.
[[gnu::target("avx2,fma"), gnu::optimize("fp-contract=fast")]] void PlateBlock::ProcessChunkWide(double* left,
                                                                                                 double* right,
                                                                                                 std::int32_t frames) {
  ChunkBuffer buffer;
  // Prepare takes wide_ from the tuning; PlateWideVectorsAvailable tells whether the CPU has these
  // instructions.
  RunChunk<4>(buffer.Arrays(), left, right, frames);
}

void PlateBlock::ProcessChunkNarrow(double* left, double* right, std::int32_t frames) {
  ChunkBuffer buffer;
  RunChunk<2>(buffer.Arrays(), left, right, frames);
}

void PlateBlock::FilterInput(const StereoFrame* dry, StereoFrame* filtered, std::int32_t frames) {
  // Stepped in a local copy and stored back once.
  StereoSection inputLowPass(inputLowPass_);
  for (std::int32_t f = 0; f < frames; ++f) {
    filtered[f] = inputLowPass.Run(dry[f]);
  }
  inputLowPass.KeepStateIn(inputLowPass_);
}

template <int W>
[[gnu::always_inline]] inline void PlateBlock::ReflectChunk(ChunkArrays& arrays, std::int32_t frames) {
  const std::array<StereoFrame, kChunkFrames>& filtered = arrays.filtered;
  InterleavedChunk& reflections = arrays.reflections;
  std::array<std::array<double, kChunkFrames + kLaneSlack>, 2>& sides = arrays.sides;
  for (std::size_t f = 0; f < static_cast<std::size_t>(frames); ++f) {
    sides[0][f] = filtered[f][0];
    sides[1][f] = filtered[f][1];
  }
  for (std::size_t s = 0; s < 2; ++s) {
    // Pushed before the taps are read: a chunk may be longer than the shortest tap, and those taps
    // read this chunk's frames.
    preDelay_[s].Push(sides[s].data(), frames);
  }
  // Each side's samples are replaced by its tapped sum, which reflections then interleave; the
  // right side uses only its rightTaps_ taps.
  preDelay_[0].Reflect<W>(leftTapDelays_, kTapGains, kTaps, sides[0].data(), frames, arrays.tapReads);
  preDelay_[1].Reflect<W>(rightTapDelays_, rightTapGains_, rightTaps_, sides[1].data(), frames, arrays.tapReads);
  for (std::size_t f = 0; f < static_cast<std::size_t>(frames); ++f) {
    reflections[2 * f] = sides[0][f];
    reflections[2 * f + 1] = sides[1][f];
  }
}

[[gnu::always_inline]] inline void PlateBlock::MixChunk(ChunkArrays& arrays, const InterleavedChunk& tankInputs,
                                                        bool chain, std::int32_t frames, double* left, double* right) {
  // Whole-sample reads run only with the small tank.
  const bool figureEight = tuning_.tankMode >= kFigureEightModeFrom && figureEight_.Ready();
  if (!figureEight && tuning_.tankModInteger > 0.5) {
    MixChunkWith<true>(arrays, tankInputs, chain, frames, left, right);
  } else {
    MixChunkWith<false>(arrays, tankInputs, chain, frames, left, right);
  }
}

template <bool WholeReads>
[[gnu::always_inline]] inline void PlateBlock::MixChunkWith(ChunkArrays& arrays, const InterleavedChunk& tankInputs,
                                                            bool chain, std::int32_t frames, double* left,
                                                            double* right) {
  const std::array<StereoFrame, kChunkFrames>& dry = arrays.dry;
  const std::array<double, kChunkFrames>& mid = arrays.mid;
  const std::array<double, kChunkFrames>* echoes = chain ? &arrays.echoes : nullptr;
  const InterleavedChunk& reflections = arrays.reflections;
  const bool figureEight = !WholeReads && tuning_.tankMode >= kFigureEightModeFrom && figureEight_.Ready();
  const bool wholeTankReads = tuning_.tankModInteger > 0.5;
  const bool highPass = tuning_.highPassHz > kHighPassOffBelowHz;
  const double c = sizeAmount_;
  // (0.3 c^2 + 0.7 c) x wetGain: size 0.5 gives 0.425, size 1 gives 1.
  const StereoFrame wetScale = BothChannels((0.3 * c * c + 0.7 * c) * tuning_.wetGain);
  const StereoFrame reflectionShare = BothChannels(tuning_.reflectionOut * 0.5);

  TankHalf& first = tank_[0];
  TankHalf& second = tank_[1];
  const StereoFrame readBase{first.baseDelay + kTankReadPad, second.baseDelay + kTankReadPad};
  // delay = readBase + excursion (sine + 1) / 2: base 3, excursion 2 and sine 0 give 4, within 3
  // to 5.
  const StereoFrame excursion{first.excursion * tuning_.tankMod, second.excursion * tuning_.tankMod};
  const StereoFrame g = BothChannels(combDamping_);
  const StereoFrame decay = BothChannels(smallTankDecay_);
  // output = w - g diffuserFed = (1 - g^2) (w - g decay read) + g^2 decay input.
  const StereoFrame shortcut = BothChannels(1.0 - combDamping_ * combDamping_);
  const StereoFrame gDecay = g * decay;
  const StereoFrame crossGain = g * gDecay;
  // Each half's input adds the other half's output from the frame before.
  StereoFrame output{first.output, second.output};
  std::array<std::array<double, kChunkFrames>, 2>& sines = arrays.sines;
  tankSines_.Run(sines, frames);
  // The lines of both halves, each with a copy of its head in a local.
  std::array<double*, 2> allpass{first.allpass.Storage().Samples(), second.allpass.Storage().Samples()};
  std::array<double*, 2> decayLine{first.decay.Storage().Samples(), second.decay.Storage().Samples()};
  std::array<double*, 2> diffuser{first.diffuser.Storage().Samples(), second.diffuser.Storage().Samples()};
  std::array<LineHead, 2> allpassHead{first.allpass.Storage().Head(), second.allpass.Storage().Head()};
  std::array<LineHead, 2> decayHead{first.decay.Storage().Head(), second.decay.Storage().Head()};
  std::array<LineHead, 2> diffuserHead{first.diffuser.Storage().Head(), second.diffuser.Storage().Head()};

  StereoSection outputHighPass(outputHighPass_);
  StereoFrame dc{dcState_[0], dcState_[1]};
  // In locals, as the line stores could otherwise reach them and they would be loaded every frame.
  const StereoFrame keepDc = BothChannels(1.0 - dcCoef_);
  const StereoFrame takeDc = BothChannels(dcCoef_);
  const StereoFrame tankToWet = BothChannels(tuning_.tankToWet);
  std::array<StereoFrame, kChunkFrames>& out = arrays.out;
  // The allpass rings are a power of two long, so their reads wrap with a mask.
  static_assert((kTankAllpassLength & (kTankAllpassLength - 1)) == 0);
  constexpr std::int32_t kAllpassMask = kTankAllpassLength - 1;
  const auto count = static_cast<std::size_t>(frames);
  static_assert(kChunkFrames <= kZeroRunLength);
  for (std::size_t f = 0; f < count;) {
    // In stretches within which no decay or diffuser position reaches its line's end. Those lines read
    // only their oldest slot, which they hold once their head has wrapped: a stretch reads them from
    // the line, or from the zeros, and their heads move on after it.
    std::size_t stretchEnd = count;
    std::array<std::int32_t, 2> decayAt{};
    std::array<std::int32_t, 2> diffuserAt{};
    std::array<const double*, 2> decayReads{};
    std::array<const double*, 2> diffuserReads{};
    for (std::size_t h = 0; h < 2; ++h) {
      decayAt[h] = decayHead[h].position;
      diffuserAt[h] = diffuserHead[h].position;
      // An unwrapped line reads +0.0 from the shared zeros. With length 1200, position 1150 and a
      // 128-frame chunk, the stretch stops after 50 frames; the head then wraps and the next
      // stretch reads the line.
      decayReads[h] = decayHead[h].wrapped ? decayLine[h] + decayAt[h] : ZeroRun();
      diffuserReads[h] = diffuserHead[h].wrapped ? diffuser[h] + diffuserAt[h] : ZeroRun();
      stretchEnd = std::min(stretchEnd, f + static_cast<std::size_t>(decayHead[h].length - decayAt[h]));
      stretchEnd = std::min(stretchEnd, f + static_cast<std::size_t>(diffuserHead[h].length - diffuserAt[h]));
    }
    const std::size_t stretchStart = f;
    for (; f < stretchEnd; ++f) {
      const StereoFrame input =
          StereoFrame{tankInputs[2 * f], tankInputs[2 * f + 1]} + StereoFrame{output[1], output[0]};
      const StereoFrame sine{sines[0][f], sines[1][f]};
      // Below the shortest read or NaN reads at the shortest (the maximum takes its second operand).
      const __m128d delay =
          _mm_min_pd(_mm_max_pd(readBase + excursion * (sine + 1.0) / 2.0, BothChannels(kShortestTankRead)),
                     BothChannels(kLongestTankRead));
      StereoFrame read;
      if constexpr (WholeReads) {
        // Truncation: the delay is positive.
        const __m128i wholes = _mm_cvttpd_epi32(delay);
        const auto bothWholes = static_cast<std::uint64_t>(_mm_cvtsi128_si64(wholes));
        for (std::size_t h = 0; h < 2; ++h) {
          const std::int32_t index = (allpassHead[h].position -
                                      static_cast<std::int32_t>(static_cast<std::uint32_t>(bothWholes >> (32 * h)))) &
                                     kAllpassMask;
          read[h] = allpassHead[h].Read(allpass[h], index);
        }
      } else {
        // The lines' own reads, which take their heads from the storage.
        read = wholeTankReads ? StereoFrame{first.allpass.Tap(static_cast<std::int32_t>(delay[0])),
                                            second.allpass.Tap(static_cast<std::int32_t>(delay[1]))}
                              : StereoFrame{first.allpass.ReadCubic(delay[0]), second.allpass.ReadCubic(delay[1])};
      }
      const std::size_t inStretch = f - stretchStart;
      // The oldest slot of each line, the one this frame overwrites below, so it must be read
      // first.
      StereoFrame taps{decayReads[0][inStretch], decayReads[1][inStretch]};
      const StereoFrame w{diffuserReads[0][inStretch], diffuserReads[1][inStretch]};
      const StereoFrame fed = read * g + input;
      const StereoFrame decayed = (read - g * fed) * decay;
      const StereoFrame diffuserFed = decayed + g * w;
      // w - g diffuserFed, regrouped so that the previous frame's output reaches this one's through one
      // multiply and one add, and the recurrence no longer waits on the whole allpass chain.
      output = shortcut * (w - gDecay * read) + crossGain * input;
      for (std::size_t h = 0; h < 2; ++h) {
        allpass[h][allpassHead[h].position] = fed[h];
        decayLine[h][decayAt[h]] = decayed[h];
        diffuser[h][diffuserAt[h]] = diffuserFed[h];
        allpassHead[h].Advance();
        ++decayAt[h];
        ++diffuserAt[h];
        if constexpr (!WholeReads) {
          // The general reads take their heads from the lines.
          (h == 0 ? first : second).allpass.Storage().KeepHead(allpassHead[h]);
        }
      }

      if (figureEight) {
        const StereoSample tank =
            figureEight_.Process(mid[f], figureEightDecay_, tuning_.tankDamp, tuning_.tankModDepth);
        // The figure-eight tank steps once per frame on mid, and its output, times 1.85, replaces
        // the small tank's.
        taps = BothChannels(kFigureEightGain) * StereoFrame{tank[0], tank[1]};
      }
      if (echoes != nullptr) {
        // With the chain on, the tank share is scaled by tankToWet and the echo is added.
        taps = tankToWet * taps + BothChannels((*echoes)[f]);
      }
      StereoFrame wet =
          reflectionShare * StereoFrame{reflections[2 * f], reflections[2 * f + 1]} + BothChannels(0.5) * taps;
      if (highPass) {
        wet = outputHighPass.Run(wet);
      }
      // A one-pole tracker of the wet signal's DC, subtracted before wetScale so the dry path is
      // not filtered.
      dc = keepDc * dc + takeDc * wet;
      out[f] = dry[f] + (wet - dc) * wetScale;
    }
    for (std::size_t h = 0; h < 2; ++h) {
      // Heads move by the stretch's length; Advance sets wrapped when one reaches its end, so
      // later stretches read the line.
      decayHead[h].Advance(static_cast<std::int32_t>(f - stretchStart));
      diffuserHead[h].Advance(static_cast<std::int32_t>(f - stretchStart));
    }
  }
  for (std::size_t h = 0; h < 2; ++h) {
    TankHalf& half = tank_[h];
    half.output = output[h];
    half.allpass.Storage().KeepHead(allpassHead[h]);
    half.decay.Storage().KeepHead(decayHead[h]);
    half.diffuser.Storage().KeepHead(diffuserHead[h]);
  }
  outputHighPass.KeepStateIn(outputHighPass_);
  dcState_ = {dc[0], dc[1]};
  StoreFrames(out.data(), left, right, frames);
}

// Moves the LFOs and the figure-eight tank on by frames, without running audio or touching the
// lines.
void PlateBlock::SkipFrames(std::int64_t frames) {
  combSines_.Skip(frames);
  tankSines_.Skip(frames);
  figureEight_.SkipFrames(frames);
}

void PlateBlock::Reset() {
  for (PreDelayLine& line : preDelay_) {
    line.Clear();
  }
  combLines_.Clear();
  combLowPass_ = {};
  combSmooth_ = {};
  inputDiffusers_.Clear();
  for (std::size_t h = 0; h < tank_.size(); ++h) {
    TankHalf& half = tank_[h];
    half.allpass.Clear();
    half.decay.Clear();
    half.diffuser.Clear();
    half.output = 0.0;
  }
  // The tank LFOs restart half a cycle apart; the comb LFOs keep their phases.
  tankSines_.Start({0.0, 0.5});
  combSines_.Start(combSines_.Phases());
  figureEight_.Reset();
  ClearLines(chain_);
  chainFeedback_ = 0.0;
  reflectionDiffusers_.Clear();
  inputLowPass_.Clear();
  outputHighPass_.Clear();
  dcState_ = {};
}

// Gives back every line's memory; filter states and LFO phases are left as they are.
void PlateBlock::Release() {
  for (PreDelayLine& line : preDelay_) {
    line.Release();
  }
  combLines_.Release();
  inputDiffusers_.Release();
  for (TankHalf& half : tank_) {
    half.allpass.Release();
    half.decay.Release();
    half.diffuser.Release();
  }
  figureEight_.Release();
  ReleaseLines(chain_);
  reflectionDiffusers_.Release();
}

}  // namespace tarnwell::dsp
