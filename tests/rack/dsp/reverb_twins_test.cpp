// The plate and the shimmer held to their plain twins (plate_twin.h, shimmer_twin.h) over renders long
// enough for the modulated tails: every rate, several block sizes, amounts and characters, and every
// tuning switch of the plate.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fake_tuning_environment.h"
#include "plate_twin.h"
#include "rack/dsp/frame_sines.h"
#include "rack/dsp/plate_block.h"
#include "rack/dsp/shimmer_block.h"
#include "rack_render.h"
#include "shimmer_twin.h"
#include "signals.h"
#include "signals/vocal_signal.h"

using namespace tarnwell::dsp;

namespace {

constexpr double kSeconds = 10.0;

enum class Input { Vocal, NoiseBursts };

// Six seconds of a vocal-like take, or three short noise bursts, then silence to ten seconds: the
// last four hold the tail alone.
StereoSignal MakeInput(Input input, double rate) {
  const auto frames = static_cast<std::size_t>(kSeconds * rate);
  StereoSignal signal{std::vector<double>(frames, 0.0), std::vector<double>(frames, 0.0)};
  if (input == Input::Vocal) {
    const tarnwell::signals::StereoBuffer take = tarnwell::signals::MakeVocalSignal(rate, 6.0);
    std::copy(take.left.begin(), take.left.end(), signal.left.begin());
    std::copy(take.right.begin(), take.right.end(), signal.right.begin());
    return signal;
  }
  const auto burst = static_cast<std::int32_t>(0.25 * rate);
  std::uint32_t seed = 5;
  for (const double start : {0.5, 2.5, 5.0}) {
    const std::vector<double> left = Noise(0.7, burst, seed++);
    const std::vector<double> right = Noise(0.7, burst, seed++);
    const auto at = static_cast<std::size_t>(start * rate);
    std::copy(left.begin(), left.end(), signal.left.begin() + static_cast<std::ptrdiff_t>(at));
    std::copy(right.begin(), right.end(), signal.right.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return signal;
}

// The bay's amount for the block that starts at `frame`: fixed, or swept between 0.2 and 1 every four
// seconds, so that the size is set anew block after block.
double AmountAt(double amount, bool swept, std::size_t frame, double rate) {
  if (!swept) {
    return amount;
  }
  return 0.6 + 0.4 * std::sin(6.283185307179586 * static_cast<double>(frame) / (4.0 * rate));
}

// Where two renders differ most, and how much wet signal the product's last four seconds carry (a
// comparison of tails is only worth something when there is a tail: at least -100 dBFS of it).
struct Comparison {
  double largestGap = 0.0;
  std::size_t frame = 0;
  double tailWetRms = 0.0;
};

Comparison Compare(const StereoSignal& input, const StereoSignal& product, const StereoSignal& twin, double rate) {
  Comparison result;
  const std::size_t frames = input.left.size();
  const auto tailStart = static_cast<std::size_t>((kSeconds - 4.0) * rate);
  double wetEnergy = 0.0;
  for (std::size_t f = 0; f < frames; ++f) {
    for (const auto side : {&StereoSignal::left, &StereoSignal::right}) {
      const double gap = std::fabs((product.*side)[f] - (twin.*side)[f]);
      // A NaN on either side counts as the largest gap.
      if (!(gap <= result.largestGap)) {
        result.largestGap = std::isnan(gap) ? std::numeric_limits<double>::infinity() : gap;
        result.frame = f;
      }
      if (f >= tailStart) {
        const double wet = (product.*side)[f] - (input.*side)[f];
        wetEnergy += wet * wet;
      }
    }
  }
  result.tailWetRms = std::sqrt(wetEnergy / static_cast<double>(2 * (frames - tailStart)));
  return result;
}

using Variables = std::vector<std::pair<std::string, std::string>>;

struct ReverbCase {
  std::string name;
  double rate;
  std::int32_t blockSize;
  double amount;
  bool swept;
  std::int32_t character;
  Input input;
  Variables variables;
};

// Renders the case's input through a product block and its twin, the product in host blocks of the
// case's size (configured before each as a bay does), the twin frame by frame with the same amounts,
// and holds the largest gap between them to `bound`.
template <typename Block, typename Twin, typename SetTwinAmount>
void ExpectTwinFollowed(const ReverbCase& c, Block& block, Twin& twin, SetTwinAmount setTwinAmount, double bound) {
  const StereoSignal input = MakeInput(c.input, c.rate);
  StereoSignal product = input;
  StereoSignal plain = input;
  const std::size_t frames = input.left.size();
  const auto blockSize = static_cast<std::size_t>(c.blockSize);
  for (std::size_t start = 0; start < frames; start += blockSize) {
    const std::size_t count = std::min(frames - start, blockSize);
    BayControl control;
    control.on = true;
    control.type = static_cast<std::int32_t>(Block::kType);
    control.character = c.character;
    control.amount = AmountAt(c.amount, c.swept, start, c.rate);
    block.Configure(control, 120.0);
    block.Process(product.left.data() + start, product.right.data() + start, static_cast<std::int32_t>(count));
    setTwinAmount(twin, control.amount);
    for (std::size_t f = start; f < start + count; ++f) {
      twin.ProcessFrame(plain.left[f], plain.right[f]);
    }
  }
  const Comparison result = Compare(input, product, plain, c.rate);
  EXPECT_LE(result.largestGap, bound) << "largest at frame " << result.frame << " ("
                                      << static_cast<double>(result.frame) / c.rate << " s)";
  EXPECT_GT(result.tailWetRms, 1e-5);
  testing::Test::RecordProperty("largestGap", testing::PrintToString(result.largestGap));
}

// A fake environment holding the case's variables.
void SetVariables(FakeTuningEnvironment& environment, const Variables& variables) {
  for (const auto& [name, value] : variables) {
    environment.Set(name, value);
  }
}

std::string CaseName(const testing::TestParamInfo<ReverbCase>& info) { return info.param.name; }

// Restores the process-wide comb rounding that a plate tuning may set, the product's and the twin's.
class CombRoundingGuard {
 public:
  ~CombRoundingGuard() {
    SetPlateCombRounding(0.0);
    PlateTwin::SetCombRounding(0.0);
  }
};

// ---- Plate --------------------------------------------------------------------------------------

// The plate twin takes its comb and small-tank sines from these tables (plate_twin.h says why), so they
// are held here to sin(2 pi phase) themselves, phase = start + n step less its whole cycles, over ten
// seconds of the comb LFOs' rates, and to the same bits however the frames are cut.
TEST(FrameSines, FollowTheSineOfTheirPhaseWhateverTheRuns) {
  constexpr std::array<double, 8> kHz = {0.56, 0.6, 0.64, 0.68, 0.72, 0.76, 0.8, 0.7};
  constexpr std::array<double, 8> kStarts = {0.0, 0.5, 0.25, 0.9, 0.0, 0.1, 0.75, 0.5};
  for (const double rate : {44100.0, 48000.0, 96000.0}) {
    std::array<double, 8> steps{};
    for (std::size_t k = 0; k < steps.size(); ++k) {
      steps[k] = kHz[k] / rate;
    }
    FrameSines<8> byFrame;
    FrameSines<8> byRuns;
    for (FrameSines<8>* sines : {&byFrame, &byRuns}) {
      sines->Prepare(steps);
      sines->Start(kStarts);
    }
    const auto frames = static_cast<std::int64_t>(kSeconds * rate);
    std::array<std::array<double, 37>, 8> run{};
    std::array<std::array<double, 1>, 8> one{};
    double largest = 0.0;
    for (std::int64_t start = 0; start < frames; start += 37) {
      const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(37, frames - start));
      byRuns.Run(run, count);
      for (std::int32_t f = 0; f < count; ++f) {
        byFrame.Run(one, 1);
        const auto n = static_cast<double>(start + f);
        for (std::size_t k = 0; k < steps.size(); ++k) {
          ASSERT_EQ(run[k][static_cast<std::size_t>(f)], one[k][0]) << "frame " << start + f << ", LFO " << k;
          double phase = kStarts[k] + std::fmod(n * steps[k], 1.0);
          phase -= phase >= 1.0 ? 1.0 : 0.0;
          largest = std::max(largest, std::fabs(one[k][0] - std::sin(6.283185307179586 * phase)));
        }
      }
    }
    EXPECT_LE(largest, 1e-14) << "at " << rate << " Hz";
  }
}

// The product regroups the twin's algebra (the tank's allpass output, the cubic's weights, the comb
// pairs' shared fractions, the wet scale): each moves a result by a rounding step, which the plate's
// feedback carries on. Measured over these cases: at most 6e-13, but for a chain looped back at full
// size, whose loop gain lets the steps grow to 5e-10 by the tenth second. The comb damping, the
// reflections' share or the wet scale changed by a part in a million move the output by more than 1e-8
// in every case.
//
// The product runs its two-lane loops here, which every x86-64 processor has. Its four-lane loops fuse
// multiplies and adds, the LFO sines' among them, so at a frame where an LFO puts a read on a whole
// number they may land on the other side of it (plate_twin.h) and part from the twin by a jump.
constexpr double kPlateBound = 1e-8;

class PlateFollowsItsTwin : public testing::TestWithParam<ReverbCase> {};

TEST_P(PlateFollowsItsTwin, OverTenSeconds) {
  const ReverbCase& c = GetParam();
  const CombRoundingGuard restore;
  FakeTuningEnvironment environment;
  SetVariables(environment, c.variables);
  PlateTuning tuning = environment.Read().plate;
  tuning.wideVectors = false;
  auto block = std::make_unique<PlateBlock>();
  block->Prepare(c.rate, tuning);
  PlateTwin twin;
  twin.Prepare(c.rate, environment.Environment());
  ExpectTwinFollowed(
      c, *block, twin, [](PlateTwin& t, double a) { t.SetSize(a); }, kPlateBound);
}

// Every tuning switch at each rate, with the block sizes, amounts and characters turning over between
// the rows.
std::vector<ReverbCase> PlateCases() {
  struct Tuning {
    std::string name;
    Variables variables;
  };
  const std::vector<Tuning> tunings = {
      {"Default", {}},
      {"CubicTankReads", {{"TARNWELL_PLATE_TANKMODINT", "0"}}},
      {"FigureEight", {{"TARNWELL_PLATE_TANK", "2"}}},
      {"FigureEightCubicReads", {{"TARNWELL_PLATE_TANK", "2"}, {"TARNWELL_PLATE_TANKMODINT", "0"}}},
      {"ChainLoop", {{"TARNWELL_PLATE_CHAINLOOP", "0.3"}}},
      {"ChainLoopCubicReads", {{"TARNWELL_PLATE_CHAINLOOP", "-0.25"}, {"TARNWELL_PLATE_TANKMODINT", "0"}}},
      {"ChainOff", {{"TARNWELL_PLATE_CHAIN", "0"}}},
      {"WholeCombDelays", {{"TARNWELL_PLATE_COMBMODINT", "1"}}},
      {"NoReflectionDiffusionNoHighPass", {{"TARNWELL_PLATE_ERDIFF", "0"}, {"TARNWELL_PLATE_HPHZ", "1"}}},
      {"SmallTankRetuned",
       {{"TARNWELL_PLATE_WET", "1.1"},
        {"TARNWELL_PLATE_ERFB", "0.3"},
        {"TARNWELL_PLATE_EROUT", "0.55"},
        {"TARNWELL_PLATE_FBBASE", "0.85"},
        {"TARNWELL_PLATE_MOD", "1.6"},
        {"TARNWELL_PLATE_DAMPBASE", "0.2"},
        {"TARNWELL_PLATE_DAMPSLOPE", "0.08"},
        {"TARNWELL_PLATE_CHAINCOEF", "0.9"},
        {"TARNWELL_PLATE_TANKTOWET", "0.8"},
        {"TARNWELL_PLATE_DCHZ", "35"},
        {"TARNWELL_PLATE_HPHZ", "90"},
        {"TARNWELL_PLATE_TANKMOD", "2.5"}}},
      {"FigureEightRetuned",
       {{"TARNWELL_PLATE_TANK", "1.5"},
        {"TARNWELL_PLATE_TANKDECAY", "0.55"},
        {"TARNWELL_PLATE_TANKDAMP", "0.3"},
        {"TARNWELL_PLATE_MODDEPTH", "5"},
        {"TARNWELL_PLATE_CHAINLOOP", "0.2"},
        {"TARNWELL_PLATE_TANKTOWET", "1.2"}}},
      // Modulation deep enough to hold comb reads at their lines' ends.
      {"CombReadsHeldInside", {{"TARNWELL_PLATE_MOD", "300"}}},
  };
  const std::vector<double> rates = {44100.0, 48000.0, 96000.0};
  const std::vector<std::int32_t> blockSizes = {1, 37, 128, 512};
  const std::vector<double> amounts = {0.35, 1.0, 0.7, 0.1};
  std::vector<ReverbCase> cases;
  for (std::size_t t = 0; t < tunings.size(); ++t) {
    for (std::size_t r = 0; r < rates.size(); ++r) {
      const std::size_t turn = t + r;
      ReverbCase c;
      c.rate = rates[r];
      c.blockSize = blockSizes[turn % blockSizes.size()];
      c.swept = turn % 5 == 4;
      c.amount = amounts[turn % amounts.size()];
      c.character = static_cast<std::int32_t>((5 * turn) % 16);
      c.input = turn % 2 == 0 ? Input::Vocal : Input::NoiseBursts;
      c.variables = tunings[t].variables;
      c.name = tunings[t].name + "_" + std::to_string(static_cast<int>(c.rate)) + "_block" +
               std::to_string(c.blockSize) + (c.swept ? "_swept" : "_amount" + std::to_string(int(c.amount * 100)));
      cases.push_back(c);
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(PlateTwinRenders, PlateFollowsItsTwin, testing::ValuesIn(PlateCases()), CaseName);

// ---- Shimmer ------------------------------------------------------------------------------------

// The product takes its window by rotation from grain to grain, its powers of ten by a table and its
// Hadamard mix by butterflies; the twin evaluates each as written. The grain clocks agree frame for
// frame (the same generator, the same amounts), so what is left is rounding, grown through the
// network's feedback: measured at most 4.2e-14 over these cases, where the loop gain, the line damping
// or the grain window changed by a part in a million move the output by 4e-10 or more.
constexpr double kShimmerBound = 1e-11;

class ShimmerFollowsItsTwin : public testing::TestWithParam<ReverbCase> {};

TEST_P(ShimmerFollowsItsTwin, OverTenSeconds) {
  const ReverbCase& c = GetParam();
  FakeTuningEnvironment environment;
  SetVariables(environment, c.variables);
  auto block = std::make_unique<ShimmerBlock>();
  block->Prepare(c.rate, environment.Read().shimmer);
  ShimmerTwin twin;
  twin.Prepare(c.rate, environment.Environment());
  ExpectTwinFollowed(
      c, *block, twin, [](ShimmerTwin& t, double a) { t.SetAmount(a); }, kShimmerBound);
}

std::vector<ReverbCase> ShimmerCases() {
  struct Row {
    std::string name;
    double rate;
    std::int32_t blockSize;
    double amount;
    bool swept;
    std::int32_t character;
    Input input;
    Variables variables;
  };
  const std::vector<Row> rows = {
      {"Vocal_44100_block1_amount100", 44100.0, 1, 1.0, false, 0, Input::Vocal, {}},
      {"Bursts_44100_block512_amount30", 44100.0, 512, 0.3, false, 7, Input::NoiseBursts, {}},
      {"Vocal_48000_block37_amount60", 48000.0, 37, 0.6, false, 3, Input::Vocal, {}},
      {"Bursts_48000_block128_swept", 48000.0, 128, 0.0, true, 15, Input::NoiseBursts, {}},
      {"Vocal_48000_block512_amount5", 48000.0, 512, 0.05, false, 1, Input::Vocal, {}},
      {"Bursts_96000_block37_amount100", 96000.0, 37, 1.0, false, 2, Input::NoiseBursts, {}},
      {"Vocal_96000_block128_swept", 96000.0, 128, 0.0, true, 9, Input::Vocal, {}},
      {"Retuned_44100_block37_amount80",
       44100.0,
       37,
       0.8,
       false,
       4,
       Input::Vocal,
       {{"TARNWELL_SHIM_DAMP", "0.4"}, {"TARNWELL_SHIM_LOOPGAIN", "1.02"}}},
      {"Retuned_96000_block1_amount50",
       96000.0,
       1,
       0.5,
       false,
       0,
       Input::NoiseBursts,
       {{"TARNWELL_SHIM_DAMP", "0.1"}, {"TARNWELL_SHIM_LOOPGAIN", "1.1"}}},
  };
  std::vector<ReverbCase> cases;
  for (const Row& row : rows) {
    ReverbCase c;
    c.name = row.name;
    c.rate = row.rate;
    c.blockSize = row.blockSize;
    c.amount = row.amount;
    c.swept = row.swept;
    c.character = row.character;
    c.input = row.input;
    c.variables = row.variables;
    cases.push_back(c);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(ShimmerTwinRenders, ShimmerFollowsItsTwin, testing::ValuesIn(ShimmerCases()), CaseName);

}  // namespace
