// Memory the system hands out zeroed and maps only when first touched, so that untouched parts of
// a large buffer hold no resident memory (delay lines sized for their longest delay).
#pragma once

#include <cstddef>

namespace plugkit::platform {

// `bytes` (rounded up to whole pages) of zeroed, writable memory whose pages the system maps on
// first touch, in pages of the smallest size it has; null on failure or for 0 bytes. Not for an
// audio thread: it is a system call.
void* MapZeroedPages(std::size_t bytes) noexcept;

// Gives back memory from MapZeroedPages with the size it was asked for; null is allowed.
void UnmapZeroedPages(void* pages, std::size_t bytes) noexcept;

// A check run before every mapping of the process, for tests: it sees each request, and one it
// refuses fails as if the system had no memory. Null removes it.
void SetZeroedPagesHookForTesting(bool (*beforeMapping)(std::size_t bytes)) noexcept;

}  // namespace plugkit::platform
