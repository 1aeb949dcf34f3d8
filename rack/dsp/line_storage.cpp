/*
 * Keeps a delay line's samples in zeroed pages from the platform, with each line's slot 0 at a
 * staggered cache-line offset into its mapping. Resize maps afresh only when the sample count
 * changes, and writes into the page holding the first kHeadSamples slots through MapNow. Reset
 * then empties the line by moving the head alone. ReadRunWithStaleSlots serves reads that reach
 * slots not written since the reset: it gives +0.0 there without touching their memory.
 */
#include "rack/dsp/line_storage.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <utility>

#include "platform/zeroed_pages.h"

namespace tarnwell::dsp {

namespace {

// Backs ZeroRun and the all-stale case of ReadRunWithStaleSlots; a read may take up to
// kZeroRunLength samples from it.
alignas(64) constexpr double kZeros[kZeroRunLength] = {};

std::atomic<bool> resetsClear{false};

// The smallest page a system maps, in samples.
constexpr std::size_t kPageSamples = 4096 / sizeof(double);
// Slot 0 of successive lines lies this many cache lines further into its first page, round the page.
constexpr std::size_t kCacheLineSamples = 64 / sizeof(double);
constexpr std::size_t kStaggerStep = 37;
// Counts mappings across all lines, so each Resize that maps takes the next offset.
std::atomic<std::size_t> linesMapped{0};

double* MapSamples(std::size_t samples) {
  if (samples == 0) {
    return nullptr;
  }
  void* pages = plugkit::platform::MapZeroedPages(samples * sizeof(double));
  if (pages == nullptr) {
    throw std::bad_alloc();
  }
  return static_cast<double*>(pages);
}

}  // namespace

const double* ZeroRun() { return kZeros; }

LineStorage::~LineStorage() { Release(); }

LineStorage::LineStorage(const LineStorage& other)
    : mapping_(MapSamples(other.mappedSamples_)),
      mappedSamples_(other.mappedSamples_),
      samples_(mapping_ + (other.samples_ - other.mapping_)),
      size_(other.size_),
      head_(other.head_) {
  // Only the size_ samples from slot 0 on are copied; the copy keeps the source's offset into its
  // mapping.
  std::copy_n(other.samples_, size_, samples_);
}

LineStorage& LineStorage::operator=(const LineStorage& other) {
  if (this != &other) {
    // Copy first, then move: if mapping throws, this line keeps its memory.
    LineStorage copy(other);
    *this = std::move(copy);
  }
  return *this;
}

LineStorage::LineStorage(LineStorage&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mappedSamples_(std::exchange(other.mappedSamples_, 0)),
      samples_(std::exchange(other.samples_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      head_(std::exchange(other.head_, {})) {}

LineStorage& LineStorage::operator=(LineStorage&& other) noexcept {
  if (this != &other) {
    Release();
    mapping_ = std::exchange(other.mapping_, nullptr);
    mappedSamples_ = std::exchange(other.mappedSamples_, 0);
    samples_ = std::exchange(other.samples_, nullptr);
    size_ = std::exchange(other.size_, 0);
    head_ = std::exchange(other.head_, {});
  }
  return *this;
}

void LineStorage::Resize(std::int32_t length, std::size_t samples) {
  // Resize(-5, 3) gives a ring of 0 slots in 3 samples; Resize(100, 50) raises the total to 100.
  length = std::max(length, 0);
  samples = std::max(samples, static_cast<std::size_t>(length));
  // An unchanged size keeps the mapping and its samples; only the length and the head change
  // below.
  if (samples != size_) {
    Release();
    if (samples > 0) {
      const std::size_t line = linesMapped.fetch_add(1, std::memory_order_relaxed);
      const std::size_t offset = line * kStaggerStep * kCacheLineSamples % kPageSamples;
      mapping_ = MapSamples(offset + samples);
      mappedSamples_ = offset + samples;
      samples_ = mapping_ + offset;
      size_ = samples;
      MapNow(0, std::min(kHeadSamples, samples));
    }
  }
  head_.length = length;
  Reset();
}

void LineStorage::MapNow(std::size_t first, std::size_t count) {
  // +0.0 into one sample of each page: no read takes what those samples hold before the line writes
  // them again.
  const auto offset = static_cast<std::size_t>(samples_ - mapping_);
  // Jumps to the first sample of the next page: at offset 296 the next page starts at slot 216, so
  // MapNow(0, 128) writes slot 0 alone.
  for (std::size_t at = first; at < first + count; at = ((offset + at) / kPageSamples + 1) * kPageSamples - offset) {
    samples_[at] = 0.0;
  }
}

void LineStorage::Release() noexcept {
  plugkit::platform::UnmapZeroedPages(mapping_, mappedSamples_ * sizeof(double));
  mapping_ = nullptr;
  mappedSamples_ = 0;
  samples_ = nullptr;
  size_ = 0;
  head_ = {};
}

void LineStorage::Reset() {
  head_.Reset();
  if (resetsClear.load(std::memory_order_relaxed)) {
    std::fill_n(samples_, size_, 0.0);
    head_.wrapped = true;
  }
}

const double* LineStorage::ReadRunWithStaleSlots(std::size_t ring, std::int32_t start, std::int32_t count,
                                                 double* scratch) const {
  const double* run = samples_ + ring + start;
  const LineHead& head = head_;
  // The whole run lies at or past the head and inside the ring, so none of it is held.
  if (start >= head.position && start + count <= head.length) {
    return kZeros;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    // Starts past the ring's end read copies of its first slots: length 100, start 98, count 4
    // gives slots 98, 99, 0, 1.
    const std::int32_t slot = start + i < head.length ? start + i : start + i - head.length;
    scratch[i] = head.Holds(slot) ? run[i] : 0.0;
  }
  return scratch;
}

void LineStorage::SetResetsClearForTesting(bool on) { resetsClear.store(on, std::memory_order_relaxed); }

}  // namespace tarnwell::dsp
