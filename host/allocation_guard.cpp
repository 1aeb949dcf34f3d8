/*
 * Counts heap allocations per thread while an AllocationGuard is armed there. Every counting path
 * calls Note, which adds to a thread_local counter only while the thread's armed flag is set.
 * These paths are the replaced operator new forms, the process allocation hook, the zeroed-page
 * mapping hook and the module imports of malloc, calloc and realloc redirected by
 * WatchModuleAllocations. A guard records the counter and the earlier armed state, installs the
 * hooks once, then arms. Its destructor restores that state, so guards nest.
 */
#include "host/allocation_guard.h"

#include <cstdlib>
#include <new>

#include "platform/allocation_hook.h"
#include "platform/import_hook.h"
#include "platform/zeroed_pages.h"

namespace tarnwell::host {
namespace {

thread_local bool armed = false;
// Never reset: a guard's count is a difference against the value it saw on arming.
thread_local uint64_t armedAllocations = 0;

// Costs unarmed threads one flag test; it must not allocate itself, since it runs inside
// allocation paths.
inline void Note() {
  if (armed) ++armedAllocations;
}

using MallocFn = void* (*)(size_t);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);
// One slot per function for the whole process, filled with the function the module's import
// pointed to before the patch.
MallocFn moduleMalloc = nullptr;
CallocFn moduleCalloc = nullptr;
ReallocFn moduleRealloc = nullptr;

// Forwards to the module's own runtime, so its memory stays in the heap that will free it.
void* CountedMalloc(size_t n) {
  Note();
  return moduleMalloc(n);
}
void* CountedCalloc(size_t count, size_t n) {
  Note();
  return moduleCalloc(count, n);
}
void* CountedRealloc(void* p, size_t n) {
  Note();
  return moduleRealloc(p, n);
}

void* Allocate(size_t n) {
  Note();
  // A 0-byte request asks for 1, so that a null from malloc(0) is never mistaken for failure and
  // thrown as bad_alloc.
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(size_t n, std::align_val_t alignment) {
  Note();
  size_t a = static_cast<size_t>(alignment);
  // Example, n 10 and alignment 64 on a 64-bit build: rounded is 64 and malloc gets 136 bytes. At
  // most 63 bytes are skipped past raw + 8, so the block ends by raw + 135.
  size_t rounded = (n + a - 1) / a * a;
  // aligned_alloc is absent from the Windows C runtime; over-allocate there instead.
  void* raw = std::malloc(rounded + a + sizeof(void*));
  if (raw == nullptr) throw std::bad_alloc();
  uintptr_t start = reinterpret_cast<uintptr_t>(raw) + sizeof(void*);
  uintptr_t aligned = (start + a - 1) & ~(static_cast<uintptr_t>(a) - 1);
  // The slot just before the aligned block holds malloc's pointer for FreeAligned; start leaves
  // room for it.
  reinterpret_cast<void**>(aligned)[-1] = raw;
  return reinterpret_cast<void*>(aligned);
}

void FreeAligned(void* p) {
  // Only for pointers from AllocateAligned, which reads the slot before them.
  if (p) std::free(reinterpret_cast<void**>(p)[-1]);
}

}  // namespace

// malloc and realloc calls that do not pass through operator new (C code, realloc-grown
// buffers) are seen through the runtime's allocation hook where there is one.
bool InstallProcessHookOnce() {
  // A function-local static: installed on the first call, once, and every later call answers that
  // first result.
  static const bool installed = plugkit::platform::InstallAllocationHook(&Note);
  return installed;
}

namespace {

// Delay lines take zeroed pages from the system directly: a mapping counts as an allocation too.
bool NoteMapping(size_t) {
  Note();
  return true;
}

void WatchMappingsOnce() {
  // Replaces whatever zeroed-pages check was set before; a later SetZeroedPagesHookForTesting
  // would in turn replace this one.
  static const bool watched = (plugkit::platform::SetZeroedPagesHookForTesting(&NoteMapping), true);
  (void)watched;
}

}  // namespace

// Hooks are installed before arming, so their own allocations are not counted by this guard, only
// by an outer armed one.
AllocationGuard::AllocationGuard() : start_(armedAllocations), wasArmed_(armed) {
  InstallProcessHookOnce();
  WatchMappingsOnce();
  armed = true;
}

// Restores rather than clears, so an inner guard's end leaves an outer one armed. The state is
// thread_local, so the guard must end on its own thread.
AllocationGuard::~AllocationGuard() { armed = wasArmed_; }

// Includes what inner guards counted, since they share the counter.
uint64_t AllocationGuard::Count() const { return armedAllocations - start_; }

uint64_t ArmedAllocationsOnThisThread() { return armedAllocations; }

bool CHeapCallsAreWatched() { return InstallProcessHookOnce(); }

bool WatchModuleAllocations(void* moduleHandle) {
  using plugkit::platform::HookModuleImport;
  void* original = nullptr;
  bool any = false;
  // Each import is patched independently; true when at least one was.
  if (HookModuleImport(moduleHandle, "msvcrt.dll", "malloc", reinterpret_cast<void*>(&CountedMalloc), &original)) {
    moduleMalloc = reinterpret_cast<MallocFn>(original);
    any = true;
  }
  if (HookModuleImport(moduleHandle, "msvcrt.dll", "calloc", reinterpret_cast<void*>(&CountedCalloc), &original)) {
    moduleCalloc = reinterpret_cast<CallocFn>(original);
    any = true;
  }
  if (HookModuleImport(moduleHandle, "msvcrt.dll", "realloc", reinterpret_cast<void*>(&CountedRealloc), &original)) {
    moduleRealloc = reinterpret_cast<ReallocFn>(original);
    any = true;
  }
  return any;
}

}  // namespace tarnwell::host

// The host's own allocations, and on Linux a module's (it binds to these through the
// dynamic linker when the executable exports them).
void* operator new(size_t n) { return tarnwell::host::Allocate(n); }
void* operator new[](size_t n) { return tarnwell::host::Allocate(n); }
// The nothrow forms turn Allocate's bad_alloc into null.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return tarnwell::host::Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  try {
    return tarnwell::host::Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
// Allocate used malloc directly, so free takes the pointer unchanged.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
// These blocks start past malloc's pointer, so only the aligned deletes below may release them.
void* operator new(size_t n, std::align_val_t a) { return tarnwell::host::AllocateAligned(n, a); }
void* operator new[](size_t n, std::align_val_t a) { return tarnwell::host::AllocateAligned(n, a); }
void operator delete(void* p, std::align_val_t) noexcept { tarnwell::host::FreeAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { tarnwell::host::FreeAligned(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { tarnwell::host::FreeAligned(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { tarnwell::host::FreeAligned(p); }
