/*
 * A benchmark reporter that collects per-frame costs and prints summaries at the end. ReportRuns
 * keeps one result per usable run whose function name is a known case and converts its time to
 * nanoseconds per stereo frame. Finalize prints one table per kind and then compares results with
 * fixed targets. Context and per-run lines go to the error stream, and tables go to the output
 * stream.
 */
#include "summary_reporter.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <utility>

#include "build_text.h"

namespace {

constexpr double kTargetRate = 48000.0;
constexpr int kTargetBlock = 128;
constexpr double kSmallBlockTargetRatio = 1.3;
constexpr double kSilenceTailTargetRatio = 0.2;

struct CostTarget {
  const char* rack;
  double nsPerFrame;
};
constexpr CostTarget kCostTargets[] = {
    // 2 % of one core at 48 kHz.
    {"vocal chain", 416.7},
    {"vocal chain with colour and space", 420.0},
    {"worst case", 650.0},
};

std::string BuildDescription() { return BuildText(RACK_BENCH_BUILD_TYPE, RACK_BENCH_COMMIT); }

// Core share is ns per frame times frames per second: 416.7 ns at 48000 Hz is 416.7 × 48000 × 1e-9
// = 0.02, so 2 %.
double CorePercent(double nsPerFrame, double sampleRate) { return nsPerFrame * sampleRate * 1e-9 * 100.0; }

// All three arguments go in as doubles whatever the format names, so an int such as a block size
// is converted and its format must use a %f form; unused arguments are ignored.
std::string Format(const char* format, double a, double b = 0.0, double c = 0.0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

}  // namespace

bool SummaryReporter::ReportContext(const Context& context) {
  PrintBasicContext(&GetErrorStream(), context);
  GetErrorStream() << "Rack benchmark " << BuildDescription() << "\n";
  return true;
}

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // Keeps medians of repeated runs and single runs, dropping the other aggregates and the
    // separate repetitions.
    const bool usable = run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median" : run.repetitions <= 1;
    if (!usable || run.error_occurred) {
      continue;
    }
    const auto found = cases_.find(run.run_name.function_name);
    if (found == cases_.end()) {
      continue;
    }
    // The adjusted real time is per iteration in run.time_unit; dividing by the unit's multiplier
    // gives seconds. For example, 51200 ns per iteration over 128 frames is 400 ns per frame.
    const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    const Result result{found->second, seconds * 1e9 / found->second.framesPerIteration};
    results_.push_back(result);
    GetErrorStream() << run.run_name.function_name << Format(": %.1f ns/frame\n", result.nsPerFrame);
  }
}

const SummaryReporter::Result* SummaryReporter::Find(const std::string& kind, const std::string& rack, double rate,
                                                     int block) const {
  for (const Result& r : results_) {
    // The first match wins, so a later duplicate result is never shown.
    if (r.bench.kind == kind && r.bench.rack == rack && r.bench.sampleRate == rate && r.bench.blockSize == block) {
      return &r;
    }
  }
  return nullptr;
}

void SummaryReporter::PrintTable(const std::string& kind) const {
  std::vector<std::string> racks;
  std::vector<double> rates;
  std::vector<int> blocks;
  for (const Result& r : results_) {
    if (r.bench.kind != kind) {
      continue;
    }
    // Racks keep their first-seen order, while rates and blocks are sorted below.
    if (std::find(racks.begin(), racks.end(), r.bench.rack) == racks.end()) {
      racks.push_back(r.bench.rack);
    }
    if (std::find(rates.begin(), rates.end(), r.bench.sampleRate) == rates.end()) {
      rates.push_back(r.bench.sampleRate);
    }
    if (std::find(blocks.begin(), blocks.end(), r.bench.blockSize) == blocks.end()) {
      blocks.push_back(r.bench.blockSize);
    }
  }
  // A kind with no results prints nothing.
  if (racks.empty()) {
    return;
  }
  std::sort(rates.begin(), rates.end());
  std::sort(blocks.begin(), blocks.end());

  std::ostream& out = GetOutputStream();
  out << "\n" << kind << ": ns per stereo frame and share of one core\n";
  // 31 spaces match the row label of 22 + 1 + 7 + 1 characters; each block column is 21 characters
  // wide in both heading and data.
  out << std::string(31, ' ');
  for (int block : blocks) {
    out << Format("  block %-4.0f         ", block);
  }
  out << "\n"
      << "rack                      rate";
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    out << "   ns/frame   core %";
  }
  out << "\n";
  for (const std::string& rack : racks) {
    for (double rate : rates) {
      char label[64];
      std::snprintf(label, sizeof label, "%-22s %7.0f ", rack.c_str(), rate);
      out << label;
      for (int block : blocks) {
        const Result* r = Find(kind, rack, rate, block);
        out << (r != nullptr ? Format("  %9.1f  %6.3f %%", r->nsPerFrame, CorePercent(r->nsPerFrame, rate))
                             : std::string("          -        -  "));
      }
      out << "\n";
    }
  }
}

void SummaryReporter::PrintTargets() const {
  std::ostream& out = GetOutputStream();
  out << "\nTargets (reported, not asserted; " << BuildDescription() << "):\n";
  for (const CostTarget& target : kCostTargets) {
    const std::string rack = target.rack;
    // Cost targets are checked only at 48 kHz in blocks of 128; a rack without that result prints
    // no target line.
    const Result* r = Find("signal", rack, kTargetRate, kTargetBlock);
    if (r != nullptr) {
      out << "  " << rack << " at 48 kHz, block 128: "
          << Format("%.1f ns per stereo frame, %.3f %% of one core (target <= %.0f ns)", r->nsPerFrame,
                    CorePercent(r->nsPerFrame, kTargetRate), target.nsPerFrame)
          << (r->nsPerFrame <= target.nsPerFrame ? "\n" : "  <-- over target\n");
    }
    const Result* small = Find("signal", rack, kTargetRate, 32);
    const Result* large = Find("signal", rack, kTargetRate, 512);
    // The small-block ratio needs both the 32 and the 512 result, and a positive cost at 512 so
    // the division is defined.
    if (small != nullptr && large != nullptr && large->nsPerFrame > 0.0) {
      out << "  " << rack << " at 48 kHz, block 32 against block 512: "
          << Format("%.2f times the cost per frame (target <= %.1f)\n", small->nsPerFrame / large->nsPerFrame,
                    kSmallBlockTargetRatio);
    }
  }

  const Result* worstTail = nullptr;
  double worstRatio = 0.0;
  // Picks the silence-tail result with the highest cost relative to the signal result of the same
  // rack, rate and block; a ratio of 0 or below never counts.
  for (const Result& tail : results_) {
    const Result* signal = Find("signal", tail.bench.rack, tail.bench.sampleRate, tail.bench.blockSize);
    if (tail.bench.kind == "silence tail" && signal != nullptr && signal->nsPerFrame > 0.0 &&
        tail.nsPerFrame / signal->nsPerFrame > worstRatio) {
      worstRatio = tail.nsPerFrame / signal->nsPerFrame;
      worstTail = &tail;
    }
  }
  if (worstTail != nullptr) {
    out << "  silence tail against signal, highest: " << Format("%.2f", worstRatio) << " (" << worstTail->bench.rack
        << Format(" at %.0f Hz, block %.0f; target < %.1f)\n", worstTail->bench.sampleRate, worstTail->bench.blockSize,
                  kSilenceTailTargetRatio);
  }
}

void SummaryReporter::Finalize() {
  PrintTable("signal");
  PrintTable("silence tail");
  PrintTargets();
}
