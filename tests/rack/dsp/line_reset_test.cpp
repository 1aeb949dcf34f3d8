// Lines emptied by a reset in constant time against lines that a reset clears sample by sample: a
// line reset in mid-stream, over samples it held before (poisoned here, so that any read of them
// shows), reads the same bits at every delay, before its first new write and after each, through
// every kind of read the blocks use.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "rack/dsp/line_storage.h"
#include "rack/dsp/plate_lines.h"
#include "rack/dsp/ring_delay.h"

using namespace tarnwell::dsp;

namespace {

// What a line held before its reset: a read of it instead of +0.0 cannot go unnoticed.
constexpr double kPoison = std::numeric_limits<double>::quiet_NaN();

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Distinct values, -0.0 among them, so that a read from the wrong place or a zero of the wrong sign
// shows.
double Value(int n) { return n % 5 == 3 ? -0.0 : 0.25 + 0.37 * n - 0.0011 * n * n; }

// A line as resets used to leave it: every sample +0.0, the write position at slot 0.
class ClearedLine {
 public:
  explicit ClearedLine(std::int32_t length) : samples_(static_cast<std::size_t>(length), 0.0) {}

  void Clear() {
    std::fill(samples_.begin(), samples_.end(), 0.0);
    position_ = 0;
  }
  void Push(double x) {
    samples_[static_cast<std::size_t>(position_)] = x;
    position_ = position_ + 1 == Length() ? 0 : position_ + 1;
  }
  std::int32_t Length() const { return static_cast<std::int32_t>(samples_.size()); }
  std::int32_t Position() const { return position_; }
  // Within one length either side of the line.
  double At(std::int32_t index) const {
    index += index < 0 ? Length() : 0;
    index -= index >= Length() ? Length() : 0;
    return samples_[static_cast<std::size_t>(index)];
  }
  double Tap(std::int32_t delay) const { return At(position_ - delay); }
  // The cubic read `delay` back, held to 2..length - 2, as ReadCubic defines it.
  double Cubic(double delay) const {
    delay = std::min(std::max(delay, 2.0), static_cast<double>(Length()) - 2.0);
    const double whole = std::floor(delay);
    const std::int32_t index = position_ - 1 - static_cast<std::int32_t>(whole);
    return CubicInterpolate(At(index - 1), At(index), At(index + 1), At(index + 2), delay - whole);
  }

 private:
  std::vector<double> samples_;
  std::int32_t position_ = 0;
};

void Poison(LineStorage& storage) { std::fill_n(storage.Samples(), storage.Size(), kPoison); }

// After `pushes` samples of which the last `length` are kept, the frames at which the reset line is
// compared: all of a short line's first three rounds; for a long one the first frames and those
// about each wrap.
std::vector<std::int32_t> ComparedFrames(std::int32_t length) {
  std::vector<std::int32_t> frames;
  for (std::int32_t f = 0; f <= 3 * length + 2; ++f) {
    const bool nearWrap = f % length <= 3 || f % length >= length - 3;
    if (length <= 24 || f <= 8 || nearWrap) {
      frames.push_back(f);
    }
  }
  return frames;
}

void ExpectSameReads(const RingDelay& line, const ClearedLine& cleared, const char* when) {
  const std::int32_t length = cleared.Length();
  SCOPED_TRACE(when);
  ASSERT_EQ(line.Position(), cleared.Position());
  EXPECT_EQ(Bits(line.Oldest()), Bits(cleared.Tap(length)));
  for (std::int32_t delay = 0; delay < length; ++delay) {
    ASSERT_EQ(Bits(line.Tap(delay)), Bits(cleared.Tap(delay))) << "tap " << delay;
  }
  for (std::int32_t index = -length; index < 2 * length; ++index) {
    ASSERT_EQ(Bits(line.At(index)), Bits(cleared.At(index))) << "index " << index;
    if (const double* points = line.Contiguous(index)) {
      for (std::int32_t k = 0; k < 4; ++k) {
        ASSERT_EQ(Bits(points[k]), Bits(cleared.At(index + k))) << "contiguous from " << index;
      }
    }
  }
  for (double delay = 1.5; delay < length; delay += 0.75) {
    ASSERT_EQ(Bits(ReadCubic(line, delay)), Bits(cleared.Cubic(delay))) << "cubic " << delay;
  }
}

TEST(LineReset, EveryReadEqualsALineClearedSampleBySample) {
  // Lengths below a page, over one (512 samples) and several; resets before the line has been written
  // round, just as it has, and after several rounds.
  for (const std::int32_t length : {4, 7, 16, 600, 1500}) {
    for (const std::int32_t before : {0, 3, length - 1, length, length + 2, 3 * length + 1}) {
      SCOPED_TRACE(testing::Message() << "length " << length << ", reset after " << before);
      RingDelay line;
      line.Resize(length);
      ClearedLine cleared(length);
      int n = 0;
      for (; n < before; ++n) {
        line.Push(Value(n));
        cleared.Push(Value(n));
      }
      Poison(line.Storage());
      line.Clear();
      cleared.Clear();
      std::int32_t pushed = 0;
      for (const std::int32_t frame : ComparedFrames(length)) {
        for (; pushed < frame; ++pushed, ++n) {
          line.Push(Value(n));
          cleared.Push(Value(n));
        }
        ExpectSameReads(line, cleared, "after the reset");
      }
    }
  }
}

TEST(LineReset, TankCubicReadEqualsALineClearedSampleBySample) {
  constexpr std::int32_t kLength = 40;
  TankLine line;
  line.Resize(kLength);
  ClearedLine cleared(kLength);
  for (int n = 0; n < 55; ++n) {
    line.Push(Value(n));
    cleared.Push(Value(n));
  }
  Poison(line.Storage());
  line.Clear();
  cleared.Clear();
  for (int n = 0; n < 2 * kLength; ++n) {
    for (double delay = 0.5; delay < kLength; delay += 0.625) {
      ASSERT_EQ(Bits(line.ReadCubic(delay)), Bits(cleared.Cubic(delay))) << "delay " << delay << ", pushes " << n;
    }
    line.Push(Value(n));
    cleared.Push(Value(n));
  }
}

// Runs of the plate's wide loops after a reset: the read-then-write allpass over stretches, pushes and
// tap sums of runs, each against the cleared line stepped one sample at a time.
TEST(LineReset, RunsEqualTheStepsOfALineClearedSampleBySample) {
  for (const std::int32_t length : {5, 16, 700}) {
    for (const std::int32_t count : {1, 4, 13, 64}) {
      SCOPED_TRACE(testing::Message() << "length " << length << ", runs of " << count);
      RingDelay allpassLine;
      RingDelay tapLine;
      allpassLine.Resize(length);
      tapLine.Resize(length);
      ClearedLine allpassCleared(length);
      ClearedLine tapCleared(length);
      for (int n = 0; n < length + 3; ++n) {
        allpassLine.Push(Value(n));
        allpassCleared.Push(Value(n));
        tapLine.Push(Value(n));
        tapCleared.Push(Value(n));
      }
      for (RingDelay* line : {&allpassLine, &tapLine}) {
        Poison(line->Storage());
        line->Clear();
      }
      allpassCleared.Clear();
      tapCleared.Clear();
      // A tap sum is right while 1 <= delay <= length + 1 - count; runs longer than the line take none.
      const bool taps = count <= length;
      const std::int32_t delay = std::max(1, std::min(length + 1 - count, length / 2));
      for (int run = 0, n = 100; run < 2 * length / count + 3; ++run) {
        std::vector<double> samples;
        std::vector<double> expected;
        std::vector<double> pushed;
        std::vector<double> expectedSums;
        for (std::int32_t i = 0; i < count; ++i, ++n) {
          samples.push_back(Value(n));
          // AllpassStep on the cleared line.
          const double w = allpassCleared.Tap(length);
          const double fed = samples.back() + 0.6 * w;
          allpassCleared.Push(fed);
          expected.push_back(w - 0.6 * fed);
          pushed.push_back(Value(n + 7));
          tapCleared.Push(pushed.back());
          expectedSums.push_back(0.5 + 0.25 * tapCleared.Tap(delay));
        }
        allpassLine.RunAllpass(0.6, samples.data(), count);
        tapLine.PushRun(pushed.data(), count);
        std::vector<double> sums(static_cast<std::size_t>(count), 0.5);
        tapLine.AddTapRun(delay, 0.25, sums.data(), count);
        for (std::int32_t i = 0; i < count; ++i) {
          ASSERT_EQ(Bits(samples[static_cast<std::size_t>(i)]), Bits(expected[static_cast<std::size_t>(i)]))
              << "allpass, run " << run << ", sample " << i;
          if (taps) {
            ASSERT_EQ(Bits(sums[static_cast<std::size_t>(i)]), Bits(expectedSums[static_cast<std::size_t>(i)]))
                << "tap sum, run " << run << ", sample " << i;
          }
        }
      }
    }
  }
}

// The pre-delay's taps of each run, W frames at a time, against the cleared line's taps.
template <int W>
void ExpectReflectionsOfClearedLine() {
  constexpr std::int32_t kLongestRun = 12;
  constexpr std::size_t kTaps = 3;
  const std::array<std::int32_t, kTaps> delays = {1, 9, 30};
  const std::array<double, kTaps> gains = {0.5, -0.3, 0.25};
  PreDelayLine line;
  line.Resize(1000, 30, kLongestRun, W);
  // The ring the line keeps is 64 long: taps and runs fit it.
  ClearedLine cleared(64);
  std::array<std::array<double, kLongestRun + W>, kTaps> scratch{};
  int n = 0;
  for (const std::int32_t count : {5, 12, 1, 7, 12, 12, 3, 12, 12, 12, 12, 9}) {
    std::vector<double> run;
    std::vector<double> expected;
    for (std::int32_t f = 0; f < count; ++f, ++n) {
      run.push_back(Value(n));
      cleared.Push(run.back());
      double sum = 0.0;
      for (std::size_t i = 0; i < kTaps; ++i) {
        sum += gains[i] * cleared.Tap(delays[i]);
      }
      expected.push_back(sum);
    }
    std::vector<double> sums(static_cast<std::size_t>(count + W), 0.0);
    line.Push(run.data(), count);
    line.Reflect<W>(delays, gains, kTaps, sums.data(), count, scratch);
    for (std::int32_t f = 0; f < count; ++f) {
      ASSERT_EQ(Bits(sums[static_cast<std::size_t>(f)]), Bits(expected[static_cast<std::size_t>(f)]))
          << W << " lanes, pushes " << n << ", frame " << f;
    }
    if (n > 40 && n < 60) {
      // Reset mid-stream, over a ring that has been round once.
      line.Clear();
      cleared.Clear();
    }
  }
}

TEST(LineReset, PreDelayTapsEqualALineClearedSampleBySample) {
  ExpectReflectionsOfClearedLine<2>();
  ExpectReflectionsOfClearedLine<4>();
}

// Two combs of a bank beside cleared lines of their lengths, written alike, then both reset.
class CombsBesideClearedLines {
 public:
  explicit CombsBesideClearedLines(const std::array<std::int32_t, 2>& lengths)
      : cleared{ClearedLine(lengths[0]), ClearedLine(lengths[1])} {
    bank.Resize(lengths);
    Write(90);
    bank.Clear();
    for (ClearedLine& line : cleared) {
      line.Clear();
    }
  }

  void Write(std::int32_t frames) {
    for (std::size_t c = 0; c < 2; ++c) {
      std::vector<double> values;
      for (std::int32_t f = 0; f < frames; ++f) {
        values.push_back(Value(written_ + f) + 10.0 * static_cast<double>(c));
      }
      const std::vector<double> none(static_cast<std::size_t>(frames), 0.0);
      bank.Write(c, values.data(), 1.0, none.data(), frames);
      for (const double value : values) {
        cleared[c].Push(value * 1.0 + 0.0);
      }
    }
    bank.Advance(frames);
    written_ += frames;
  }

  // Comb c's cleared line as it stood before frame `frame` of a run: that many pushes on.
  ClearedLine Before(std::size_t c, std::int32_t frame) const {
    ClearedLine line = cleared[c];
    for (std::int32_t k = 0; k < frame; ++k) {
      line.Push(0.0);
    }
    return line;
  }

  CombBank<2> bank;
  std::array<ClearedLine, 2> cleared;

 private:
  int written_ = 0;
};

// The comb bank's runs of cubic reads, one comb at a time, after a reset in mid-stream (the bank's
// ring, 64 frames, written round before it).
TEST(LineReset, CombReadsEqualALineClearedSampleBySample) {
  CombsBesideClearedLines combs({40, 33});
  // Every run reads only frames written before it: delays of at least the run's length plus 2.
  for (int round = 0; round < 30; ++round) {
    const std::int32_t frames = 1 + round % 4;
    for (std::size_t c = 0; c < 2; ++c) {
      std::vector<double> delays;
      for (std::int32_t f = 0; f < frames; ++f) {
        delays.push_back(6.0 + 0.37 * static_cast<double>((round * 7 + f * 3) % 80));
      }
      std::vector<double> read(delays.size());
      combs.bank.ReadCubicRun(c, delays.data(), read.data(), frames);
      for (std::int32_t f = 0; f < frames; ++f) {
        ASSERT_EQ(Bits(read[static_cast<std::size_t>(f)]),
                  Bits(combs.Before(c, f).Cubic(delays[static_cast<std::size_t>(f)])))
            << "comb " << c << ", round " << round << ", frame " << f;
      }
    }
    combs.Write(frames);
  }
}

// Pairs of combs read together with the weights of their shared fraction.
template <int W>
void ExpectPairReadsOfClearedLines() {
  constexpr std::int32_t kOffset = 3;
  CombsBesideClearedLines combs({48, 48});
  for (int round = 0; round < 40; ++round) {
    constexpr std::int32_t kFrames = 8;
    // Steady runs share the whole part of their delays; the others do not.
    const bool steady = round % 2 == 0;
    std::array<double, kFrames + W> delays{};
    for (std::int32_t f = 0; f < kFrames + W; ++f) {
      delays[static_cast<std::size_t>(f)] = 14.05 + (steady ? 0.1 * (f % 4) : 0.7 * f) + 0.015 * round;
    }
    const std::int32_t steadyWhole = steady ? static_cast<std::int32_t>(delays[0]) : -1;
    std::array<double, 2 * (kFrames + W)> out{};
    combs.bank.ReadPairRun<W>(0, 1, kOffset, delays.data(), steadyWhole, out.data(), 2, kFrames);
    for (std::int32_t f = 0; f < kFrames; f += W) {
      PlateLanes<W> delay;
      std::memcpy(&delay, delays.data() + f, sizeof delay);
      for (int lane = 0; lane < W; ++lane) {
        const double whole = std::floor(delay[lane]);
        CubicWeights<W> w;
        WeighCubic<W>(delay - whole, w);
        for (std::size_t c = 0; c < 2; ++c) {
          const ClearedLine before = combs.Before(c, f + lane);
          // Four points from whole + 1 back (the newest frame is 1 back) towards the newest.
          const std::int32_t back = static_cast<std::int32_t>(whole) + (c == 1 ? kOffset : 0);
          const double expected = (w.before[lane] * before.Tap(back + 2) + w.at[lane] * before.Tap(back + 1)) +
                                  (w.next[lane] * before.Tap(back) + w.afterNext[lane] * before.Tap(back - 1));
          ASSERT_EQ(Bits(out[static_cast<std::size_t>(2 * (f + lane)) + c]), Bits(expected))
              << W << " lanes, round " << round << ", frame " << f + lane << ", comb " << c;
        }
      }
    }
    combs.Write(kFrames);
  }
}

TEST(LineReset, CombPairReadsEqualLinesClearedSampleBySample) {
  ExpectPairReadsOfClearedLines<2>();
  ExpectPairReadsOfClearedLines<4>();
}

// A prepare at an unchanged rate may run on the audio thread: the line keeps its memory and leaves
// what it held in place, only forgetting it.
TEST(LineReset, ResizeToTheSameLengthKeepsTheMemoryAndTouchesNoSample) {
  RingDelay line;
  line.Resize(700);
  for (int n = 0; n < 900; ++n) {
    line.Push(Value(n));
  }
  const double* samples = line.Storage().Samples();
  const std::vector<double> held(samples, samples + 700);
  line.Resize(700);
  EXPECT_EQ(line.Storage().Samples(), samples);
  EXPECT_TRUE(std::equal(held.begin(), held.end(), line.Storage().Samples(),
                         [](double a, double b) { return Bits(a) == Bits(b); }));
  for (std::int32_t delay = 0; delay < 700; ++delay) {
    ASSERT_EQ(Bits(line.Tap(delay)), Bits(0.0)) << delay;
  }
}

}  // namespace
