/*
 * Reports the working set from GetProcessMemoryInfo as the resident bytes; 0 when that call fails.
 */
#include "platform/resident_memory.h"

#include <windows.h>
#include <psapi.h>

namespace plugkit::platform {

std::size_t ProcessResidentBytes() noexcept {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.WorkingSetSize;
}

}  // namespace plugkit::platform
