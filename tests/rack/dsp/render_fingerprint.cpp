/*
 * Builds and stores the fingerprints that the header describes. Each interleaved sample is rounded
 * to a kFingerprintStep cell, and the cell indices are hashed per chunk with 64-bit FNV-1a.
 * TakeFingerprint records the near-edge positions first and then hashes with them.
 * ChunksOutsideFingerprint rehashes a new render with the golden's list, so both sides round each
 * position alike. On disk, a magic tag and an entry count come first; each entry then holds
 * fixed-width little-endian fields and the shifted positions as varint gaps, with Writer and
 * Reader mirroring each other field for field.
 */
#include "render_fingerprint.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// The 64-bit FNV-1a offset basis and prime.
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;
// Written first and checked first on read, so a file of another kind fails before any count is
// trusted.
constexpr char kMagic[4] = {'T', 'W', 'G', '1'};
// Far beyond any render the tests make; guards the reader against a corrupt count.
constexpr std::uint32_t kLargestCount = 1u << 24;

// Feeds the word's eight bytes through FNV-1a (xor, then multiply), lowest byte first, so the hash
// follows the byte order fixed here and not the host's.
void HashWord(std::uint64_t& hash, std::uint64_t word) {
  for (int byte = 0; byte < 8; ++byte) {
    hash ^= (word >> (8 * byte)) & 0xffu;
    hash *= kFnvPrime;
  }
}

// Cells are centred on whole multiples of the step, so their edges lie where u's fraction is one
// half. For example, 2.495e-7 gives u = 2.495 and a fraction of 0.495, which is 0.005 from the
// edge and under the 0.01 margin.
bool NearCellEdge(double sample) {
  const double u = sample / kFingerprintStep;
  return std::fabs(u - std::floor(u) - 0.5) < kFingerprintMargin;
}

// Unshifted cells round to nearest, [n - 0.5, n + 0.5), and shifted ones floor, [n, n + 1). A
// near-edge u = 2.495 therefore sits mid-cell at index 2 instead of on the 2/3 boundary.
std::int64_t CellIndex(double sample, bool shifted) {
  const double u = sample / kFingerprintStep;
  return static_cast<std::int64_t>(shifted ? std::floor(u) : std::floor(u + 0.5));
}

// Calls visit(position, sample) over the render, interleaved.
template <typename Visit>
void ForEachSample(const StereoSignal& render, Visit visit) {
  // Only left's length is walked, so right must be at least as long.
  for (std::size_t i = 0; i < render.left.size(); ++i) {
    visit(static_cast<std::uint32_t>(2 * i), render.left[i]);
    visit(static_cast<std::uint32_t>(2 * i + 1), render.right[i]);
  }
}

std::vector<std::uint64_t> ChunkHashes(const StereoSignal& render, const std::vector<std::uint32_t>& shifted) {
  std::vector<std::uint64_t> hashes;
  std::size_t next = 0;
  ForEachSample(render, [&](std::uint32_t position, double sample) {
    // Positions run two per frame, so a chunk spans 1024 positions. Position 0 opens the first
    // hash, which means back() always exists when a sample is hashed.
    if (position % (2 * kFingerprintChunkFrames) == 0) {
      hashes.push_back(kFnvOffset);
    }
    // Both shifted and the positions arrive in ascending order, so one cursor finds each match
    // without searching. A position not on the list uses the unshifted cells.
    const bool isShifted = next < shifted.size() && shifted[next] == position;
    next += isShifted ? 1 : 0;
    // A negative index converts modulo 2^64 and hashes consistently.
    HashWord(hashes.back(), static_cast<std::uint64_t>(CellIndex(sample, isShifted)));
  });
  return hashes;
}

class Writer {
 public:
  void Word(std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      data.push_back(static_cast<char>((value >> (8 * i)) & 0xffu));
    }
  }
  // Gaps between shifted positions are small, so they take one byte in most cases.
  void Varint(std::uint64_t value) {
    do {
      const auto low = static_cast<std::uint8_t>(value & 0x7fu);
      value >>= 7;
      // Seven bits go in each byte, lowest first, with the high bit set while more bytes follow:
      // 300 becomes 0xAC 0x02.
      data.push_back(static_cast<char>(low | (value != 0 ? 0x80u : 0u)));
    } while (value != 0);
  }
  std::string data;
};

// Keeps a reference, so the string must outlive the reader. Each read checks the remaining bytes
// first and returns false instead of running past the end.
class Reader {
 public:
  explicit Reader(const std::string& data) : data_(data) {}

  bool Word(std::uint64_t& value, int bytes) {
    if (data_.size() - position_ < static_cast<std::size_t>(bytes)) {
      return false;
    }
    value = 0;
    for (int i = 0; i < bytes; ++i) {
      value |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(data_[position_++])) << (8 * i);
    }
    return true;
  }
  bool Varint(std::uint64_t& value) {
    value = 0;
    // Ten bytes cover 64 bits, and a continuation bit still set after them fails the read.
    for (int shift = 0; shift < 64; shift += 7) {
      if (position_ >= data_.size()) {
        return false;
      }
      const auto byte = static_cast<std::uint8_t>(data_[position_++]);
      value |= static_cast<std::uint64_t>(byte & 0x7fu) << shift;
      if ((byte & 0x80u) == 0) {
        return true;
      }
    }
    return false;
  }
  bool Count(std::uint32_t& count) {
    std::uint64_t value = 0;
    // The cap keeps a corrupt count from driving a huge resize.
    if (!Word(value, 4) || value > kLargestCount) {
      return false;
    }
    count = static_cast<std::uint32_t>(value);
    return true;
  }
  bool Text(std::string& text, std::size_t length) {
    if (data_.size() - position_ < length) {
      return false;
    }
    text = data_.substr(position_, length);
    position_ += length;
    return true;
  }
  bool AtEnd() const { return position_ == data_.size(); }

 private:
  const std::string& data_;
  std::size_t position_ = 0;
};

bool ReadEntry(Reader& reader, NamedFingerprint& entry) {
  std::uint64_t nameLength = 0;
  std::uint64_t frames = 0;
  std::uint32_t chunks = 0;
  std::uint32_t shiftedCount = 0;
  RenderFingerprint& f = entry.fingerprint;
  // The field order must match WriteFingerprints: a one-byte name length, the name, frames, the
  // exact hash, the chunk count and hashes, the shifted count, then the gaps.
  if (!reader.Word(nameLength, 1) || !reader.Text(entry.name, nameLength) || !reader.Word(frames, 4) ||
      frames > kLargestCount || !reader.Word(f.exactHash, 8) || !reader.Count(chunks)) {
    return false;
  }
  f.frames = static_cast<std::int32_t>(frames);
  f.chunkHashes.resize(chunks);
  for (std::uint64_t& hash : f.chunkHashes) {
    if (!reader.Word(hash, 8)) {
      return false;
    }
  }
  if (!reader.Count(shiftedCount)) {
    return false;
  }
  // Each gap is measured from the previous position, starting at 0, so a running sum restores the
  // ascending list.
  std::uint64_t position = 0;
  for (std::uint32_t i = 0; i < shiftedCount; ++i) {
    std::uint64_t gap = 0;
    if (!reader.Varint(gap) || gap > kLargestCount) {
      return false;
    }
    position += gap;
    f.shifted.push_back(static_cast<std::uint32_t>(position));
  }
  return true;
}

}  // namespace

std::uint64_t ExactHash(const StereoSignal& render) {
  std::uint64_t hash = kFnvOffset;
  // Hashes raw bit patterns, so 0.0 against -0.0, or a change in the last bit, gives a different
  // hash.
  ForEachSample(render, [&](std::uint32_t, double sample) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &sample, sizeof bits);
    HashWord(hash, bits);
  });
  return hash;
}

RenderFingerprint TakeFingerprint(const StereoSignal& render) {
  RenderFingerprint f;
  f.frames = static_cast<std::int32_t>(render.left.size());
  f.exactHash = ExactHash(render);
  // Collected in visiting order, so shifted comes out ascending, as ChunkHashes and the writer
  // need.
  ForEachSample(render, [&](std::uint32_t position, double sample) {
    if (NearCellEdge(sample)) {
      f.shifted.push_back(position);
    }
  });
  f.chunkHashes = ChunkHashes(render, f.shifted);
  return f;
}

std::vector<std::int32_t> ChunksOutsideFingerprint(const RenderFingerprint& golden, const StereoSignal& render) {
  // A length mismatch reports chunk 0 alone, since no positions can be paired.
  if (static_cast<std::int32_t>(render.left.size()) != golden.frames || render.right.size() != render.left.size()) {
    return {0};
  }
  // The golden's list decides which cells each position uses, so a sample is judged on the same
  // grid the golden used, even if the new value lies near an edge.
  const std::vector<std::uint64_t> hashes = ChunkHashes(render, golden.shifted);
  std::vector<std::int32_t> outside;
  for (std::size_t c = 0; c < hashes.size(); ++c) {
    if (c >= golden.chunkHashes.size() || hashes[c] != golden.chunkHashes[c]) {
      // Reported as the chunk's first frame, so chunk 3 gives 1536.
      outside.push_back(static_cast<std::int32_t>(c) * kFingerprintChunkFrames);
    }
  }
  return outside;
}

bool WriteFingerprints(const std::string& path, const std::vector<NamedFingerprint>& entries) {
  Writer writer;
  writer.data.append(kMagic, sizeof kMagic);
  writer.Word(entries.size(), 4);
  for (const NamedFingerprint& entry : entries) {
    const RenderFingerprint& f = entry.fingerprint;
    writer.Word(entry.name.size(), 1);
    writer.data += entry.name;
    writer.Word(static_cast<std::uint64_t>(f.frames), 4);
    writer.Word(f.exactHash, 8);
    writer.Word(f.chunkHashes.size(), 4);
    for (std::uint64_t hash : f.chunkHashes) {
      writer.Word(hash, 8);
    }
    writer.Word(f.shifted.size(), 4);
    // The gaps rely on shifted being ascending and are mostly one-byte varints.
    std::uint32_t previous = 0;
    for (std::uint32_t position : f.shifted) {
      writer.Varint(position - previous);
      previous = position;
    }
  }
  // The whole buffer is built before the file is opened, and trunc replaces any older file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(writer.data.data(), static_cast<std::streamsize>(writer.data.size()));
  return static_cast<bool>(out);
}

bool ReadFingerprints(const std::string& path, std::vector<NamedFingerprint>& entries) {
  std::ifstream in(path, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that fails to open sets failbit without eof, so a missing file returns false here.
  if (!in.good() && !in.eof()) {
    return false;
  }
  Reader reader(data);
  std::string magic;
  std::uint32_t count = 0;
  if (!reader.Text(magic, sizeof kMagic) || magic != std::string(kMagic, sizeof kMagic) || !reader.Count(count)) {
    return false;
  }
  // Entries start default-constructed, so each ReadEntry appends to an empty shifted list.
  entries.assign(count, {});
  for (NamedFingerprint& entry : entries) {
    if (!ReadEntry(reader, entry)) {
      return false;
    }
  }
  // Trailing bytes after the last entry count as malformed.
  return reader.AtEnd();
}

std::map<std::string, RenderFingerprint> FingerprintsByName(const std::string& path) {
  std::vector<NamedFingerprint> entries;
  std::map<std::string, RenderFingerprint> byName;
  // A failed read gives an empty map even if some entries were read. When two entries share a
  // name, emplace keeps the first.
  if (ReadFingerprints(path, entries)) {
    for (NamedFingerprint& entry : entries) {
      byName.emplace(entry.name, std::move(entry.fingerprint));
    }
  }
  return byName;
}

std::string TestCaseName(std::string name) {
  for (char& c : name) {
    // The cast keeps isalnum defined for bytes above 127. For example,
    // plate/tail/48000/figure-eight becomes plate_tail_48000_figure_eight.
    c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name;
}
