// The other process of the two-writer preset test: a Tarnwell instance of its own, with its
// application-data folder given, saving one preset over and over as the page asks.
//   preset_save_peer <application-data folder> <preset name> <milliseconds> <input gain>
// Each save pauses a millisecond between writing its temporary file and renaming it, where a
// second writer would do its harm, and the next save follows after up to 3 ms, as a user's
// saves do not follow each other back to back: a peer saving without a pause would make a
// stream of flushes that stalls every writer of the disk.
// Prints how many saves were answered ok and how many met the other process's save; exits 0 when
// every save was answered ok and at least one met the other, 1 on a bad command line, 2 on the
// first other reply (printed), a refusal included: a save that meets the other process's save
// waits for it; 3 when every save was ok but none met the other.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/atomic_file_write.h"
#include "rack/tarnwell_params.h"
#include "rack/ui_msg_tag.h"
#include "recording_tarnwell.h"

namespace {

class AppDataTarnwell : public test::RecordingTarnwell {
 public:
  using RecordingTarnwell::RecordingTarnwell;
  std::string LocalAppDataFolder() const override { return appData; }
  std::string appData;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 1;
  test::FakeTempoState tempo;
  auto* plugin = new AppDataTarnwell(tempo);
  plugin->appData = argv[1];
  plugin->GetParam(tarnwell::kInputParam)->SetValue(std::atof(argv[4]));
  int met = 0;
  plugkit::platform::SetAtomicWriteStepHookForTesting(
      [](plugkit::platform::AtomicWriteStep step, void* context) {
        if (step == plugkit::platform::AtomicWriteStep::Flushed) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (step == plugkit::platform::AtomicWriteStep::Waiting) ++*static_cast<int*>(context);
        return true;
      },
      &met);
  std::minstd_rand pauses(static_cast<unsigned>(std::atoi(argv[4])));
  plugin->OnEditorOpened();
  plugin->OnIdleTick();
  const std::string request = nlohmann::json{{"name", argv[2]}, {"overwrite", true}}.dump();
  const int32_t replyTag = tarnwell::TagValue(tarnwell::UIMsgTag::SavePresetReply);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[3]));
  int saved = 0, other = 0, meetings = 0;
  while (std::chrono::steady_clock::now() < end && other == 0) {
    const int metBefore = met;
    plugin->ClearPage();
    plugin->HandleUIMessage(tarnwell::TagValue(tarnwell::UIMsgTag::SavePresetRequest), 0,
                            static_cast<int32_t>(request.size()), request.data());
    plugin->OnIdleTick();
    for (const test::PageMessage& reply : plugin->MessagesTagged(replyTag)) {
      if (reply.Text() == R"({"ok":true})") {
        ++saved;
      } else {
        std::printf("save %d answered %s\n", saved + other + 1, reply.Text().c_str());
        ++other;
      }
    }
    meetings += met > metBefore ? 1 : 0;
    std::this_thread::sleep_for(std::chrono::microseconds(pauses() % 3000));
  }
  std::printf("saved %d, %d of them after meeting the other's save\n", saved, meetings);
  plugin->release();
  return other != 0 ? 2 : meetings == 0 ? 3 : 0;
}
