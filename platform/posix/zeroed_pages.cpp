#include "platform/zeroed_pages.h"

#include <sys/mman.h>

#include "platform/zeroed_pages_hook.h"

namespace plugkit::platform {

void* MapZeroedPages(std::size_t bytes) noexcept {
  if (bytes == 0 || !ZeroedPagesHookAllows(bytes)) return nullptr;
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return nullptr;
  // A huge page would be mapped, zeroed and made resident whole on the first touch of any of its
  // bytes: megabytes on the audio thread, where one page of a line is all it writes.
  madvise(pages, bytes, MADV_NOHUGEPAGE);
  return pages;
}

void UnmapZeroedPages(void* pages, std::size_t bytes) noexcept {
  if (pages != nullptr) munmap(pages, bytes);
}

}  // namespace plugkit::platform
