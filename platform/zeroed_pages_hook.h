// The test check of zeroed-page mappings, shared by both implementations of zeroed_pages.h.
#pragma once

#include <cstddef>

namespace plugkit::platform {

// False when the check installed by SetZeroedPagesHookForTesting refuses a mapping of `bytes`.
bool ZeroedPagesHookAllows(std::size_t bytes) noexcept;

}  // namespace plugkit::platform
