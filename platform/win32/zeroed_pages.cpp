#include "platform/zeroed_pages.h"

#include <windows.h>

#include "platform/zeroed_pages_hook.h"

namespace plugkit::platform {

// Committed pages are zeroed and join the working set only when first touched; without
// MEM_LARGE_PAGES they are the small pages.
void* MapZeroedPages(std::size_t bytes) noexcept {
  if (bytes == 0 || !ZeroedPagesHookAllows(bytes)) return nullptr;
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void UnmapZeroedPages(void* pages, std::size_t /*bytes*/) noexcept {
  if (pages != nullptr) VirtualFree(pages, 0, MEM_RELEASE);
}

}  // namespace plugkit::platform
