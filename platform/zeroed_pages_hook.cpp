/*
 * Holds one process-wide check in an atomic pointer. The release store and acquire load let a
 * mapping on any thread see a newly installed check.
 */
#include "platform/zeroed_pages_hook.h"

#include <atomic>

namespace plugkit::platform {
namespace {

std::atomic<bool (*)(std::size_t)> hook{nullptr};

}  // namespace

void SetZeroedPagesHookForTesting(bool (*beforeMapping)(std::size_t bytes)) noexcept {
  hook.store(beforeMapping, std::memory_order_release);
}

bool ZeroedPagesHookAllows(std::size_t bytes) noexcept {
  bool (*check)(std::size_t) = hook.load(std::memory_order_acquire);
  return check == nullptr || check(bytes);
}

}  // namespace plugkit::platform
