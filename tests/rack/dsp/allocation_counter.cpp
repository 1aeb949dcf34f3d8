/*
 * Replaces every form of global operator new and delete with versions built on malloc and free,
 * and hooks the platform's zeroed-page mappings. This lets two process-wide atomic flags count or
 * refuse every allocation. The scoped classes only set and clear those flags and clear the count.
 * Reads use relaxed order, so a flag set on one thread is seen by others without ordering anything
 * else. Aligned blocks keep their malloc address just before them, so aligned deletes can also end
 * in free.
 */
#include "allocation_counter.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/zeroed_pages.h"

namespace {

std::atomic<bool> countingArmed{false};
std::atomic<bool> failureArmed{false};
// One count for the whole process, cleared by each ScopedAllocationCounter's constructor.
std::atomic<std::int64_t> allocationCount{0};

// The call is counted before the failure check, so an allocation refused under
// ScopedAllocationFailure still counts. A zero size asks malloc for 1 byte, so new of size 0 still
// yields a distinct non-null block.
void* Allocate(std::size_t size) {
  if (countingArmed.load(std::memory_order_relaxed)) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
  }
  if (failureArmed.load(std::memory_order_relaxed)) {
    throw std::bad_alloc();
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) {
    return block;
  }
  throw std::bad_alloc();
}

// Over-aligned blocks come from malloc too, with the address malloc gave stored just before the
// block, so one free serves both kinds.
void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  // Worked example: with align 64, raw at 0x1008 and 8-byte pointers, 0x1008 + 8 + 63 = 0x104F,
  // which masks down to 0x1040, and the slot at 0x1038 holds raw. The extra align + sizeof(void*)
  // bytes leave room for both the slot and the rounding.
  const auto align = static_cast<std::size_t>(alignment);
  auto* raw = static_cast<char*>(Allocate(size + align + sizeof(void*)));
  const auto address = (reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*) + align - 1) & ~(align - 1);
  auto* block = reinterpret_cast<void*>(address);
  static_cast<void**>(block)[-1] = raw;
  return block;
}

// Frees the malloc address stored in the word before the block. A null block is ignored, as
// deleting null must do nothing.
void FreeAligned(void* block) noexcept {
  if (block != nullptr) {
    std::free(static_cast<void**>(block)[-1]);
  }
}

// Delay lines map their memory from the system directly; a mapping counts as an allocation too.
bool BeforeMapping(std::size_t /*bytes*/) {
  if (countingArmed.load(std::memory_order_relaxed)) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
  }
  // Returning false refuses the mapping while failure is armed; the byte count is not used.
  return !failureArmed.load(std::memory_order_relaxed);
}

// Installs the mapping hook when this file's statics are initialized, before any test body runs.
const bool mappingsSeen = [] {
  plugkit::platform::SetZeroedPagesHookForTesting(&BeforeMapping);
  return true;
}();

}  // namespace

ScopedAllocationCounter::ScopedAllocationCounter() {
  allocationCount.store(0);
  countingArmed.store(true);
}

ScopedAllocationCounter::~ScopedAllocationCounter() { countingArmed.store(false); }

std::int64_t ScopedAllocationCounter::Count() const { return allocationCount.load(); }

ScopedAllocationFailure::ScopedAllocationFailure() { failureArmed.store(true); }

ScopedAllocationFailure::~ScopedAllocationFailure() { failureArmed.store(false); }

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// The nothrow forms turn Allocate's bad_alloc, including the armed failure, into nullptr.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// Plain blocks come straight from malloc, so every unaligned delete, sized or not, is a plain free
// and the size is ignored.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return AllocateAligned(size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept {
  return operator new(size, alignment, tag);
}
// Aligned deletes read the word before the block, so they must only receive blocks from the
// aligned news.
void operator delete(void* block, std::align_val_t) noexcept { FreeAligned(block); }
void operator delete[](void* block, std::align_val_t) noexcept { FreeAligned(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { FreeAligned(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { FreeAligned(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { FreeAligned(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { FreeAligned(block); }
