#include "platform/atomic_file_write.h"

#include <windows.h>

#include <cstdint>
#include <optional>

#include "platform/win32/utf16.h"

namespace plugkit::platform {
namespace {

// Marks the file for deletion when its last handle closes.
void DeleteOnClose(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// What a file held open by another handle gives (denied access also for one on its way out
// after a failed write); both pass once the holder lets go.
bool IsHeldByAnother(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED; }

// What the holder of a file has done so far: another file there (a later write) or other bytes in
// it read as progress to a writer waiting for it.
std::uint64_t HolderProgress(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA held{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &held)) return 0;
  const auto time = [](FILETIME t) { return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return time(held.ftCreationTime) * 0x9E3779B97F4A7C15u ^ time(held.ftLastWriteTime) ^
         static_cast<std::uint64_t>(held.nFileSizeLow) << 40;
}

// Runs attempt until it succeeds, pausing while the file at `held` is held by another and the
// write's wait allows; false on any other failure.
template <typename Attempt>
bool RetryWhileHeld(std::optional<internal::AtomicWriteWait>& wait, const std::wstring& held, Attempt attempt) {
  while (!attempt()) {
    if (!IsHeldByAnother(GetLastError())) return false;
    if (!wait) wait.emplace();
    if (!wait->PauseBeforeRetry(HolderProgress(held))) return false;
  }
  return true;
}

}  // namespace

// The per-user folders the callers write into already keep other users out, so both
// accesses give the folder's inherited permissions.
bool WriteFileAtomically(const std::string& utf8Path, std::string_view bytes, FileAccess) noexcept {
  try {
    if (utf8Path.empty() || utf8Path.find('\0') != std::string::npos || bytes.size() > MAXDWORD) return false;
    const std::wstring target = win32::Utf8ToWide(utf8Path);
    const std::wstring temp = win32::Utf8ToWide(AtomicWriteTempPath(utf8Path));
    if (target.empty() || temp.empty()) return false;
    std::optional<internal::AtomicWriteWait> wait;
    HANDLE file = INVALID_HANDLE_VALUE;
    // Not shared for writing, so that this handle keeps every other writer out of the temporary
    // file until it is published; shared for the rename below, and for readers of the
    // published file while the handle is still open.
    const bool opened = RetryWhileHeld(wait, temp, [&] {
      file = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      return file != INVALID_HANDLE_VALUE;
    });
    if (!opened) return false;
    if (!internal::AtomicWriteMayGoOn(AtomicWriteStep::Owned)) {
      CloseHandle(file);
      return false;
    }
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size() && FlushFileBuffers(file);
    if (ok && !internal::AtomicWriteMayGoOn(AtomicWriteStep::Flushed)) {
      CloseHandle(file);
      return false;
    }
    // Windows does not replace a file while a reader has it open: the rename waits for the
    // reader too, within the same limit.
    ok =
        ok && RetryWhileHeld(wait, target, [&] {
          return MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
        });
    if (!ok) DeleteOnClose(file);
    CloseHandle(file);
    return ok;
  } catch (...) {
    return false;
  }
}

}  // namespace plugkit::platform
