// Renders across resets (reset_renders.h): within the fingerprints of the code whose resets cleared
// every line sample by sample, and bit for bit the same as resets that clear every sample now.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "fake_tuning_environment.h"
#include "rack/dsp/line_storage.h"
#include "rack/dsp/plate_block.h"
#include "render_fingerprint.h"
#include "reset_renders.h"
#include "signals.h"

using namespace tarnwell::dsp;

void PrintTo(const ResetCase& reset, std::ostream* out) { *out << reset.name; }

namespace {

// Resets clear every sample and lines count as written round while alive, as before they kept a head.
class ResetsClearEverySample {
 public:
  ResetsClearEverySample() { LineStorage::SetResetsClearForTesting(true); }
  ~ResetsClearEverySample() { LineStorage::SetResetsClearForTesting(false); }
  ResetsClearEverySample(const ResetsClearEverySample&) = delete;
  ResetsClearEverySample& operator=(const ResetsClearEverySample&) = delete;
};

// The first frame at which two renders differ in any bit, -1 when none does.
std::int32_t FirstDifferentFrame(const StereoSignal& a, const StereoSignal& b) {
  if (a.left.size() != b.left.size()) {
    return 0;
  }
  for (std::size_t i = 0; i < a.left.size(); ++i) {
    if (std::bit_cast<std::uint64_t>(a.left[i]) != std::bit_cast<std::uint64_t>(b.left[i]) ||
        std::bit_cast<std::uint64_t>(a.right[i]) != std::bit_cast<std::uint64_t>(b.right[i])) {
      return static_cast<std::int32_t>(i);
    }
  }
  return -1;
}

const std::map<std::string, RenderFingerprint>& Pinned() {
  static const std::map<std::string, RenderFingerprint> pinned = FingerprintsByName(ResetFingerprintPath());
  return pinned;
}

class ResetRender : public testing::TestWithParam<ResetCase> {};

TEST_P(ResetRender, StaysWithinTheRenderOfLinesClearedSampleBySample) {
  const auto found = Pinned().find(GetParam().name);
  ASSERT_NE(found, Pinned().end()) << "no pinned render for " << GetParam().name << " in " << ResetFingerprintPath();
  for (std::int32_t frame : ChunksOutsideFingerprint(found->second, RenderResetCase(GetParam()))) {
    ADD_FAILURE() << "samples of frames " << frame << ".." << frame + kFingerprintChunkFrames - 1
                  << " moved by 1e-7 or more";
  }
}

TEST_P(ResetRender, SameBitsAsResetsThatClearEverySample) {
  const StereoSignal render = RenderResetCase(GetParam());
  const ResetsClearEverySample clearing;
  EXPECT_EQ(FirstDifferentFrame(render, RenderResetCase(GetParam())), -1);
}

std::string CaseName(const testing::TestParamInfo<ResetCase>& info) { return TestCaseName(info.param.name); }

INSTANTIATE_TEST_SUITE_P(AcrossResets, ResetRender, testing::ValuesIn(ResetCases()), CaseName);

TEST(ResetRender, EveryCaseHasItsPinnedRender) {
  ASSERT_FALSE(Pinned().empty()) << "cannot read " << ResetFingerprintPath();
  EXPECT_EQ(Pinned().size(), ResetCases().size());
}

// The Plate's designs the engine's renders do not all reach: the two-lane loops beside the four-lane
// ones, the large tank, cubic tank reads, comb reads held to their lines, and whole comb delays. A
// Plate reset in the middle of its tail, twice, renders the same bits as with resets that clear.
StereoSignal PlateAcrossResets(const PlateTuning& tuning) {
  PlateBlock plate;
  plate.Prepare(48000.0, tuning);
  StereoSignal signal{Noise(0.5, 9000, 31), Noise(0.5, 9000, 37)};
  std::fill(signal.left.begin() + 2000, signal.left.end(), 0.0);
  std::fill(signal.right.begin() + 2000, signal.right.end(), 0.0);
  std::int32_t start = 0;
  ProcessInBlocks(signal.left, signal.right, 97, [&](double* left, double* right, std::int32_t frames) {
    if (start == 97 * 30 || start == 97 * 31 || start == 97 * 60) {
      plate.Reset();
    }
    plate.SetSize(start < 97 * 60 ? 1.0 : 0.6);
    plate.Process(left, right, frames);
    start += frames;
  });
  return signal;
}

TEST(ResetRender, PlateDesignsSameBitsAsResetsThatClearEverySample) {
  struct Design {
    const char* name;
    std::map<std::string, std::string> variables;
  };
  const std::vector<Design> designs = {{"default", {}},
                                       {"figure-eight tank", {{"TARNWELL_PLATE_TANK", "2"}}},
                                       {"cubic tank reads", {{"TARNWELL_PLATE_TANKMODINT", "0"}}},
                                       {"comb reads held to their lines", {{"TARNWELL_PLATE_MOD", "300"}}},
                                       {"chain looped back", {{"TARNWELL_PLATE_CHAINLOOP", "0.2"}}}};
  for (const Design& design : designs) {
    for (const bool wide : {false, true}) {
      if (wide && !PlateWideVectorsAvailable()) {
        continue;
      }
      SCOPED_TRACE(testing::Message() << design.name << (wide ? ", four lanes" : ", two lanes"));
      PlateTuning tuning = TuningsWith(design.variables).plate;
      tuning.wideVectors = wide;
      const StereoSignal render = PlateAcrossResets(tuning);
      const ResetsClearEverySample clearing;
      EXPECT_EQ(FirstDifferentFrame(render, PlateAcrossResets(tuning)), -1);
    }
  }
}

}  // namespace
