// Replacing a file the user owns without ever leaving it half written.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace plugkit::platform {

enum class FileAccess {
  Default,    // what the platform gives a new file of the user
  OwnerOnly,  // readable and writable by the owner only (POSIX mode 0600)
};

// Writes the bytes to "<utf8Path>.tmp" in the same folder, flushes it and renames it over
// utf8Path, so that readers see the old content or the new one and never a part. The writer
// owns the temporary file from its open until the rename has published it. A second writer of
// the same path meanwhile waits for that, trying again every fraction of a millisecond, then
// writes after it. It is refused (false), harming neither file, when the file's holder makes no
// progress for kAtomicWriteWaitLimit, or after kAtomicWriteWaitCap in all. On Windows the rename also
// waits, within the same limit, for a reader that has the old file open. True means this
// writer's bytes are what the rename put in place. False on any failure; the temporary file is
// then removed and the old file stays as it was. The folder must exist. A path holding a NUL
// byte is refused. Never throws. It may block for the wait: call it on the UI thread or
// another that can wait, never on the audio thread.
bool WriteFileAtomically(const std::string& utf8Path, std::string_view bytes,
                         FileAccess access = FileAccess::Default) noexcept;

// Long enough for another writer of a small file to flush and rename it, short enough that a
// user does not notice the UI thread waiting.
inline constexpr std::chrono::milliseconds kAtomicWriteWaitLimit{50};
// Another instance saving the same file over and over must not keep a waiting writer out for good:
// while its writes keep completing, the waiting one goes on trying, up to this long.
inline constexpr std::chrono::milliseconds kAtomicWriteWaitCap{500};

// The temporary file name WriteFileAtomically uses beside utf8Path.
std::string AtomicWriteTempPath(const std::string& utf8Path);

// Test seam: the points of a write where a test may step in.
enum class AtomicWriteStep {
  Owned,    // the temporary file is this writer's, not yet emptied
  Flushed,  // the bytes are on disk in the temporary file, not yet renamed
  Waiting,  // another holds the file (a writer the temporary one, or on Windows a reader the old
            // one); this writer is about to pause and try again
};
// Called at each step of every write of the process; returning false stops that writer on
// the spot, holding nothing and cleaning nothing up, as if its process had been killed there.
// Null (the default) lets every write run through.
using AtomicWriteStepHook = bool (*)(AtomicWriteStep step, void* context);
void SetAtomicWriteStepHookForTesting(AtomicWriteStepHook hook, void* context) noexcept;

namespace internal {
// What the hook says at a step (true when there is none).
bool AtomicWriteMayGoOn(AtomicWriteStep step) noexcept;

// Paces a writer that found its file held by another, from the first time it did.
class AtomicWriteWait {
 public:
  // Pauses and answers true while the writer may try again; false once the holder has shown no
  // progress for kAtomicWriteWaitLimit, once kAtomicWriteWaitCap is spent, or when the step hook
  // stops the writer. `progress` names the holder's state (its temporary file and what is in
  // it): a new value is progress.
  bool PauseBeforeRetry(std::uint64_t progress) noexcept;

 private:
  const std::chrono::steady_clock::time_point cap_ = std::chrono::steady_clock::now() + kAtomicWriteWaitCap;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + kAtomicWriteWaitLimit;
  std::uint64_t progress_ = 0;
  bool seen_ = false;
};
}  // namespace internal

}  // namespace plugkit::platform
