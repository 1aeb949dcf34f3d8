// Each block staged for speed against its twin (the *_twin files): the same block written plainly,
// frame by frame, in the order and with the names of its design. Renders of a vocal-like take at
// several rates and block sizes, at several amounts, in every character and mode, with the amount and
// the character moving so that smoothing and crossfades run.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "compressor_twin.h"
#include "deharsh_twin.h"
#include "demud_twin.h"
#include "glue_twin.h"
#include "rack/dsp/compressor_block.h"
#include "rack/dsp/deharsh_block.h"
#include "rack/dsp/demud_block.h"
#include "rack/dsp/glue_block.h"
#include "rack/dsp/saturator_block.h"
#include "saturator_twin.h"
#include "twin_render.h"

using namespace tarnwell::dsp;

namespace {

enum class Twinned { DeMud, DeHarsh, Compressor, Glue, Saturator };

struct TwinnedBlock {
  Twinned block;
  const char* name;
  std::int32_t characters;
  // The largest difference from the twin the product may show, as a share of full scale, and why.
  double bound;
  const char* boundReason;
};

// Each bound is some 20 to 45 times the largest difference measured over these renders on either
// build (the hot take's, where the levels and so the rounding are largest): the product rounds
// otherwise where it takes its own fast functions and regroups its arithmetic, and nothing else.
// A few per cent off in a threshold, a time constant, a filter's frequency or Q or a curve's constant
// moves the output of some of these renders by 1e-4 or more.
constexpr std::array<TwinnedBlock, 5> kBlocks = {{
    {Twinned::DeMud, "DeMud", 1, 1e-11,
     "log10 and 10^x by series, peaks designed with one division; the loudness match carries the last bits "
     "along: 4.4e-13 at most measured"},
    {Twinned::DeHarsh, "DeHarsh", 1, 1e-12,
     "log10 and 10^x by series, each peak's amplitude as its gain's square root and designed with one "
     "division: 2.3e-14 at most measured"},
    {Twinned::Compressor, "Compressor", 4, 2e-11,
     "the envelope's logarithm moved by log1p of its steps, its step share and the gains by series: "
     "8.3e-13 at most measured"},
    {Twinned::Glue, "Glue", 1, 1e-11,
     "tanh by a rational approximation, the leveller's ratio by its reciprocal; the match gain carries the "
     "last bits along: 4.3e-13 at most measured"},
    {Twinned::Saturator, "Saturator", 8, 5e-12,
     "exp by a table, pow by it and a series log, tanh by a series exp, the shaper's divisions by "
     "reciprocals: 1.6e-13 at most measured (the curves; 1.6e-15 the exponential shaper)"},
}};

// Tuning variables a block's renders read. The Saturator has two shaping modes, the exponential shaper
// (the default) and the character curves, and overrides of the shaper's drive, scale and bias.
struct Mode {
  const char* label;
  std::map<std::string, std::string> tuning;
  // Whether every character renders at every steady amount, or only the moving renders run.
  bool everyCharacter;
};

const std::vector<Mode>& ModesOf(Twinned block) {
  static const std::vector<Mode> kOne = {{"", {}, true}};
  static const std::vector<Mode> kSaturator = {{"exponential", {}, true},
                                               {"curves", {{"TARNWELL_SAT", "0"}}, true},
                                               {"overrides",
                                                {{"TARNWELL_SAT_DRIVE_DB", "-12"},
                                                 {"TARNWELL_SAT_SCALE", "9"},
                                                 {"TARNWELL_SAT_BIAS", "0.25"},
                                                 {"TARNWELL_SAT_BIASQ", "0.05"}},
                                                false}};
  return block == Twinned::Saturator ? kSaturator : kOne;
}

constexpr double kSeconds = 4.0;
constexpr std::array<double, 3> kRates = {44100.0, 48000.0, 96000.0};
constexpr std::array<std::int32_t, 4> kBlockSizes = {1, 37, 128, 512};
constexpr std::array<double, 3> kSteadyAmounts = {0.25, 0.6, 1.0};
constexpr std::array<Take, 3> kTakes = {Take::Plain, Take::Muddy, Take::Hot};
constexpr std::array<const char*, 3> kTakeLabels = {"", "_muddy", "_hot"};

// Low, then full, then through the bypass to nothing and back in a step, with the character changing
// three times on the way (in the Saturator from each split to another): the amount's smoothing, the
// bypasses and the crossfades all run.
ControlScript Moving(std::int32_t first, std::int32_t second, std::int32_t third) {
  return {{0.0, 0.15, first}, {0.5, 0.15, first}, {1.3, 1.0, first}, {1.6, 1.0, second}, {1.9, 0.0, second},
          {2.4, 0.0, second}, {2.4, 0.45, third}, {3.2, 0.8, third}, {3.6, 0.3, first}};
}

struct TwinCase {
  const TwinnedBlock* block;
  const Mode* mode;
  std::string script;
  TwinRun run;
};

std::string Label(Take take) { return kTakeLabels[static_cast<std::size_t>(take)]; }

std::string NameOf(const TwinCase& c) {
  std::string name = std::string(c.block->name) + (c.mode->label[0] != '\0' ? "_" : "") + c.mode->label + "_" +
                     c.script + "_" + std::to_string(static_cast<int>(c.run.sampleRate)) + "_" +
                     std::to_string(c.run.blockSize);
  for (char& ch : name) {
    ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  }
  return name;
}

void PrintTo(const TwinCase& c, std::ostream* out) { *out << NameOf(c); }

std::vector<TwinCase> Cases() {
  std::vector<TwinCase> cases;
  for (const TwinnedBlock& block : kBlocks) {
    for (const Mode& mode : ModesOf(block.block)) {
      const std::int32_t n = block.characters;
      // Every rate with every block size, the amount and the character moving; the takes in turn.
      std::size_t index = 0;
      for (double rate : kRates) {
        for (std::int32_t size : kBlockSizes) {
          const auto first = static_cast<std::int32_t>(index) % n;
          const Take take = kTakes[index % kTakes.size()];
          cases.push_back({&block,
                           &mode,
                           "moving" + std::to_string(first) + Label(take),
                           {Moving(first, (first + 1) % n, (first + 3) % n), rate, size, mode.tuning, kSeconds, take}});
          ++index;
        }
      }
      // Every character at every steady amount, the rates, block sizes and takes in turn; the muddy
      // take meets the full amount of the first character, where the De-Mud cuts deepest.
      for (std::int32_t character = 0; mode.everyCharacter && character < n; ++character) {
        for (std::size_t a = 0; a < kSteadyAmounts.size(); ++a) {
          const std::size_t turn = cases.size();
          const Take take = kTakes[(static_cast<std::size_t>(character) + a + 2) % kTakes.size()];
          cases.push_back({&block,
                           &mode,
                           "character" + std::to_string(character) + "_amount" +
                               std::to_string(static_cast<int>(kSteadyAmounts[a] * 100.0)) + Label(take),
                           {{{0.0, kSteadyAmounts[a], character}},
                            kRates[turn % kRates.size()],
                            kBlockSizes[turn % kBlockSizes.size()],
                            mode.tuning,
                            kSeconds,
                            take}});
        }
      }
    }
  }
  return cases;
}

TwinComparison Render(const TwinCase& twinCase) {
  switch (twinCase.block->block) {
    case Twinned::DeMud:
      return RenderAgainstTwin<DeMudBlock, DeMudTwin>(twinCase.run);
    case Twinned::DeHarsh:
      return RenderAgainstTwin<DeHarshBlock, DeHarshTwin>(twinCase.run);
    case Twinned::Compressor:
      return RenderAgainstTwin<CompressorBlock, CompressorTwin>(twinCase.run);
    case Twinned::Glue:
      return RenderAgainstTwin<GlueBlock, GlueTwin>(twinCase.run);
    case Twinned::Saturator:
      return RenderAgainstTwin<SaturatorBlock, SaturatorTwin>(twinCase.run);
  }
  return {};
}

class ProductAgainstTwin : public testing::TestWithParam<TwinCase> {};

TEST_P(ProductAgainstTwin, StaysWithinTheBound) {
  const TwinCase& twinCase = GetParam();
  const TwinComparison comparison = Render(twinCase);
  ASSERT_TRUE(comparison.finite);
  EXPECT_LE(comparison.largestDifference, twinCase.block->bound)
      << "frame " << comparison.atFrame << "; bound: " << twinCase.block->boundReason;
  EXPECT_GT(comparison.largestChange, 1000.0 * twinCase.block->bound) << "the block left the signal as it was";
}

std::string CaseName(const testing::TestParamInfo<TwinCase>& info) { return NameOf(info.param); }

INSTANTIATE_TEST_SUITE_P(Twins, ProductAgainstTwin, testing::ValuesIn(Cases()), CaseName);

}  // namespace
