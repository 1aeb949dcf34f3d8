#include "platform/atomic_file_write.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace plugkit::platform {
namespace {

// Short against the time another writer holds a preset (a flush and a rename), so that a
// writer that keeps coming back cannot slip in between every try.
constexpr std::chrono::microseconds kRetryPause{200};

std::atomic<AtomicWriteStepHook> stepHook{nullptr};
std::atomic<void*> stepHookContext{nullptr};

}  // namespace

std::string AtomicWriteTempPath(const std::string& utf8Path) { return utf8Path + ".tmp"; }

void SetAtomicWriteStepHookForTesting(AtomicWriteStepHook hook, void* context) noexcept {
  stepHookContext.store(context);
  stepHook.store(hook);
}

namespace internal {

bool AtomicWriteMayGoOn(AtomicWriteStep step) noexcept {
  const AtomicWriteStepHook hook = stepHook.load();
  return hook == nullptr || hook(step, stepHookContext.load());
}

bool AtomicWriteWait::PauseBeforeRetry(std::uint64_t progress) noexcept {
  const auto now = std::chrono::steady_clock::now();
  if (seen_ && progress != progress_) deadline_ = now + kAtomicWriteWaitLimit;
  progress_ = progress;
  seen_ = true;
  if (now >= std::min(deadline_, cap_) || !AtomicWriteMayGoOn(AtomicWriteStep::Waiting)) return false;
  std::this_thread::sleep_for(kRetryPause);
  return true;
}

}  // namespace internal
}  // namespace plugkit::platform
