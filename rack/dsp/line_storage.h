#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwell::dsp {

// Where a line's next sample goes, and whether the line has been written all the way round since its
// last reset.
//
// A reset empties a line in constant time, however long the line: it only moves the head back to
// slot 0. Until the head first wraps, the slots at and beyond it still hold what went in before the
// reset; every read of them must give +0.0, what a line cleared sample by sample gave, and must not
// touch their memory (it may never have been mapped). Loops that keep the head in a local step a copy
// and hand it back with LineStorage::KeepHead.
struct LineHead {
  std::int32_t length = 0;
  std::int32_t position = 0;
  bool wrapped = false;

  void Reset() {
    position = 0;
    wrapped = false;
  }

  // Whether slot 0..length - 1 holds a sample written since the reset.
  bool Holds(std::int32_t slot) const { return wrapped || slot < position; }

  // The sample in `slot` as the line holds it since the reset.
  double Read(const double* samples, std::int32_t slot) const { return Holds(slot) ? samples[slot] : 0.0; }

  // Past one slot just written.
  void Advance() {
    if (++position == length) {
      position = 0;
      wrapped = true;
    }
  }

  // Past `count` (up to the length) slots written from the head on.
  void Advance(std::int32_t count) {
    position += count;
    if (position >= length) {
      position -= length;
      wrapped = true;
    }
  }
};

// A run of +0.0 samples shared by every line, for the stale parts of the runs that wide loops read.
inline constexpr std::int32_t kZeroRunLength = 1024;
const double* ZeroRun();

// The samples of one delay line and its head: a ring of Length() slots, then whatever further samples
// the line lays out after it (copies of the first slots, more rings that share the head). They live in
// memory the system hands out zeroed and maps on first touch, so that a line holds little resident
// memory until it is written, and the slots its head never reached stay untouched.
//
// Mapping a page costs the audio thread a microsecond or more, and a block entered after a reset
// writes the first slots of all its lines (the Plate has some fifty) in one audio block. So the page
// holding the first kHeadSamples slots is mapped at prepare; that page is all an unwritten line holds.
// Each line's slot 0 lies at its own offset into its first page, so that lines written from slot 0
// together reach their next pages at different frames, not all in one audio block.
class LineStorage {
 public:
  LineStorage() = default;
  ~LineStorage();
  // Copies map memory of their own (prepare-time and tests only); may throw std::bad_alloc.
  LineStorage(const LineStorage& other);
  LineStorage& operator=(const LineStorage& other);
  LineStorage(LineStorage&& other) noexcept;
  LineStorage& operator=(LineStorage&& other) noexcept;

  // The slots after a reset whose page is mapped at prepare: an audio block of up to this many frames
  // finds its first writes mapped.
  static constexpr std::size_t kHeadSamples = 128;

  // Prepare-time only: a ring of `length` slots in `samples` samples in all (at least the ring). Keeps
  // the memory when the size is unchanged, so that a prepare at the same rate neither allocates nor
  // touches a sample (some hosts prepare on the audio thread). May throw std::bad_alloc. Resets.
  void Resize(std::int32_t length, std::size_t samples);
  void Resize(std::int32_t length) { Resize(length, static_cast<std::size_t>(length > 0 ? length : 0)); }
  // Gives the memory back; the line is then empty, of length 0.
  void Release() noexcept;
  // Constant time: see LineHead.
  void Reset();

  std::int32_t Length() const { return head_.length; }
  std::size_t Size() const { return size_; }
  const LineHead& Head() const { return head_; }
  double* Samples() { return samples_; }
  const double* Samples() const { return samples_; }

  // Prepare-time only: maps now the pages of samples [first, first + count), which the line writes as
  // soon as it runs (the first slots of further rings, copies of the first slots), as Resize maps the
  // ring's first slots. Writes +0.0 into samples that no read takes before the line writes them.
  void MapNow(std::size_t first, std::size_t count);

  // After the slot at the head, or `count` slots from the head on, written.
  void Advance() { head_.Advance(); }
  void Advance(std::int32_t count) { head_.Advance(count); }
  // Takes back the head a loop stepped in a local.
  void KeepHead(const LineHead& head) { head_ = head; }

  // `count` samples (up to kZeroRunLength) from `start` on of the ring that begins `ring` samples in,
  // as the line holds them since the reset: starts past the ring's end read the copies of its first
  // slots laid out after it, which stand for those slots. Straight from the line where it holds every
  // one; else +0.0 where it holds none, or `scratch` (room for `count`) filled with both.
  const double* ReadRun(std::size_t ring, std::int32_t start, std::int32_t count, double* scratch) const {
    if (head_.wrapped || start + count <= head_.position) {
      return samples_ + ring + start;
    }
    return ReadRunWithStaleSlots(ring, start, count, scratch);
  }

  // For tests: while on, a reset also writes +0.0 into every sample and counts the line as written
  // round, as resets did before the head kept track, so that the two can be compared.
  static void SetResetsClearForTesting(bool on);

 private:
  const double* ReadRunWithStaleSlots(std::size_t ring, std::int32_t start, std::int32_t count, double* scratch) const;

  // The mapping, and slot 0 a few cache lines into it.
  double* mapping_ = nullptr;
  std::size_t mappedSamples_ = 0;
  double* samples_ = nullptr;
  std::size_t size_ = 0;
  LineHead head_;
};

}  // namespace tarnwell::dsp
