#include "rack/dsp/line_storage.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <utility>

#include "platform/zeroed_pages.h"

namespace tarnwell::dsp {

namespace {

alignas(64) constexpr double kZeros[kZeroRunLength] = {};

std::atomic<bool> resetsClear{false};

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
    : samples_(MapSamples(other.size_)), size_(other.size_), head_(other.head_) {
  std::copy_n(other.samples_, size_, samples_);
}

LineStorage& LineStorage::operator=(const LineStorage& other) {
  if (this != &other) {
    LineStorage copy(other);
    *this = std::move(copy);
  }
  return *this;
}

LineStorage::LineStorage(LineStorage&& other) noexcept
    : samples_(std::exchange(other.samples_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      head_(std::exchange(other.head_, {})) {}

LineStorage& LineStorage::operator=(LineStorage&& other) noexcept {
  if (this != &other) {
    Release();
    samples_ = std::exchange(other.samples_, nullptr);
    size_ = std::exchange(other.size_, 0);
    head_ = std::exchange(other.head_, {});
  }
  return *this;
}

void LineStorage::Resize(std::int32_t length, std::size_t samples) {
  length = std::max(length, 0);
  samples = std::max(samples, static_cast<std::size_t>(length));
  if (samples != size_) {
    Release();
    samples_ = MapSamples(samples);
    size_ = samples;
  }
  head_.length = length;
  Reset();
}

void LineStorage::Release() noexcept {
  plugkit::platform::UnmapZeroedPages(samples_, size_ * sizeof(double));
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
  if (start >= head.position && start + count <= head.length) {
    return kZeros;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t slot = start + i < head.length ? start + i : start + i - head.length;
    scratch[i] = head.Holds(slot) ? run[i] : 0.0;
  }
  return scratch;
}

void LineStorage::SetResetsClearForTesting(bool on) { resetsClear.store(on, std::memory_order_relaxed); }

}  // namespace tarnwell::dsp
