// Two processes saving one preset over and over while this one loads it: every save is
// answered ok, every load finds one whole preset, and the file ends as one of the writers'
// presets.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "preset_fixture.h"
#include "rack/tarnwell_params.h"
#include "tempo/child_process.h"
#include "tests/platform/meeting_writers.h"

namespace {

using tarnwell::UIMsgTag;

constexpr int kWritingMs = 1500;

// A folder in memory where the system has one (also under Wine, as \dev\shm of the current drive):
// there only the writers' locking decides the outcome. On a disk, another process's writes can stall
// a writer's flush for longer than a waiting writer waits, and that refusal is the one a wait allows.
std::filesystem::path QuickFolder() {
  std::error_code error;
  const std::filesystem::path memory = "/dev/shm";
  return std::filesystem::is_directory(memory, error) ? memory : std::filesystem::temp_directory_path();
}

class PresetTwoWriters : public test::PresetFolderTest {
 protected:
  PresetTwoWriters() : PresetFolderTest(QuickFolder()) {}
  double Input() const { return plugin->ParamValue(tarnwell::kInputParam); }
  void SetInput(double value) { plugin->GetParam(tarnwell::kInputParam)->SetValue(value); }
};

// Two instances saving one name at the same moment, the other on a UI thread of its own: the
// later save waits for the earlier one's rename, both are answered ok, and the file is the
// later save's whole preset.
TEST_F(PresetTwoWriters, TwoInstancesSavingOneNameAtOnceBothSucceedAndTheLaterSaveWins) {
  SetInput(1.0);
  ASSERT_EQ(OutcomeWith(UIMsgTag::SavePresetRequest, {{"name", "Keep"}}), "ok");
  const nlohmann::json save = {{"name", "Keep"}, {"overwrite", true}};
  std::string first, second;
  test::MeetingWriters writers;
  writers.Run(
      [&] {
        test::FakeTempoState otherTempo;
        auto* other = new test::AppDataTarnwell(otherTempo);
        other->appData = plugin->appData;
        other->GetParam(tarnwell::kInputParam)->SetValue(2.0);
        other->OnEditorOpened();
        other->OnIdleTick();
        other->ClearPage();
        const std::string request = save.dump();
        other->HandleUIMessage(tarnwell::TagValue(UIMsgTag::SavePresetRequest), 0, static_cast<int32_t>(request.size()),
                               request.data());
        other->OnIdleTick();
        const auto replies = other->MessagesTagged(tarnwell::TagValue(UIMsgTag::SavePresetReply));
        first = replies.empty() ? "(no reply)" : replies.back().Text();
        other->release();
      },
      [&] {
        SetInput(3.0);
        second = OutcomeWith(UIMsgTag::SavePresetRequest, save);
      });
  EXPECT_TRUE(writers.SecondWaited());
  EXPECT_EQ(first, R"({"ok":true})");
  EXPECT_EQ(second, "ok");
  SetInput(0.0);
  ASSERT_EQ(Outcome(UIMsgTag::LoadPresetRequest, "Keep.json"), "ok");
  EXPECT_EQ(Input(), 3.0);
  EXPECT_FALSE(Exists("Keep.json.tmp"));
}

TEST_F(PresetTwoWriters, EverySaveSucceedsAndEveryLoadFindsAWholePresetWhileTwoProcessesSaveIt) {
  SetInput(1.0);
  ASSERT_EQ(OutcomeWith(UIMsgTag::SavePresetRequest, {{"name", "Keep"}}), "ok");
  tarnwell::test::ChildProcess writers[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(writers[i].Start(PRESET_SAVE_PEER,
                                 {plugin->appData, "Keep", std::to_string(kWritingMs), std::to_string(2 + i)}));
  }
  const std::set<double> written{1.0, 2.0, 3.0};
  int loads = 0;
  int failed = 0;
  std::string firstFailure;
  // Loads follow each other after up to 3 ms, as a user's do: on Windows a file that is open cannot
  // be replaced, so loads back to back would keep every save's rename out.
  std::minstd_rand pauses(7);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWritingMs);
  while (std::chrono::steady_clock::now() < end) {
    SetInput(0.0);
    const std::string outcome = Outcome(UIMsgTag::LoadPresetRequest, "Keep.json");
    ++loads;
    if (outcome != "ok" || written.count(Input()) == 0) {
      if (failed++ == 0) firstFailure = outcome + ", input " + std::to_string(Input());
    }
    std::this_thread::sleep_for(std::chrono::microseconds(pauses() % 3000));
  }
  // 2: a save was answered other than ok; 3: its saves never met the other's (both printed above).
  for (auto& writer : writers) EXPECT_EQ(writer.Wait(), 0);
  EXPECT_EQ(failed, 0) << failed << " of " << loads << " loads failed; the first: " << firstFailure;
  EXPECT_GT(loads, 0);

  ASSERT_EQ(Outcome(UIMsgTag::LoadPresetRequest, "Keep.json"), "ok");
  EXPECT_TRUE(Input() == 2.0 || Input() == 3.0) << "the last save of a writer is the file: " << Input();
  EXPECT_FALSE(Exists("Keep.json.tmp"));
}

}  // namespace
