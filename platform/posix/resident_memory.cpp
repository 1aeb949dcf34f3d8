/*
 * Takes the second field of /proc/self/statm, the resident page count, times the page size.
 * Returns 0 when the file, both fields or the page size cannot be read.
 */
#include "platform/resident_memory.h"

#include <unistd.h>

#include <cstdio>

namespace plugkit::platform {

std::size_t ProcessResidentBytes() noexcept {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long long size = 0;
  unsigned long long resident = 0;
  const bool read = std::fscanf(statm, "%llu %llu", &size, &resident) == 2;
  std::fclose(statm);
  const long page = sysconf(_SC_PAGESIZE);
  return read && page > 0 ? static_cast<std::size_t>(resident * static_cast<unsigned long long>(page)) : 0;
}

}  // namespace plugkit::platform
