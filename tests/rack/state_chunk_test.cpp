// The state chunk: its layout, what a reader of old and damaged chunks keeps, and the id.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/vst3/ids.h"
#include "host/host_application.h"
#include "host/memory_stream.h"
#include "rack/state_chunk.h"
#include "rack/tarnwell_params.h"
#include "recording_tarnwell.h"

namespace {

using plugkit::StateBlob;
using tarnwell::BayField;
using tarnwell::BayParam;

constexpr int32_t kParamsBlockEnd = 4 + 3 * 53 * 8;  // abSlot, two normalised copies, plain values

class StateChunk : public ::testing::Test {
 protected:
  // A chunk as SaveState writes it, with the gains moved off their defaults.
  StateBlob Saved(const std::string& id) {
    plugin->SetCurrentPresetId(id);
    plugin->GetParam(tarnwell::kInputParam)->SetValue(4.5);
    plugin->GetParam(BayParam(2, BayField::Effect))->SetValue(11);
    StateBlob blob;
    EXPECT_TRUE(plugin->SaveState(blob));
    return blob;
  }
  // A chunk of the parameter block followed by raw bytes.
  static StateBlob ParamsThen(const StateBlob& saved, const void* tail, int32_t size) {
    StateBlob blob;
    blob.Put(saved.Data(), kParamsBlockEnd);
    blob.Put(tail, size);
    return blob;
  }
  static std::string Word(int32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }
  // The host's stream: the chunk, the bypass flag the binding writes behind it, then bytes
  // of the host's own.
  static tarnwell::host::MemoryStream StreamOf(const std::string& chunk, int32_t bypass,
                                               const std::string& after = "") {
    const std::string stream = chunk + Word(bypass) + after;
    return tarnwell::host::MemoryStream(std::vector<uint8_t>(stream.begin(), stream.end()));
  }
  static tarnwell::host::MemoryStream StreamOf(const StateBlob& blob, int32_t bypass) {
    return StreamOf(std::string(reinterpret_cast<const char*>(blob.Data()), static_cast<size_t>(blob.Size())), bypass);
  }
  test::FakeTempoState tempo;
  test::OwnedTarnwell plugin{tempo};
  test::OwnedTarnwell fresh{tempo};
};

TEST_F(StateChunk, SavedChunkHasItsLayoutAndReadsBack) {
  const StateBlob blob = Saved("factory:present");
  ASSERT_EQ(blob.Size(), 1303);
  EXPECT_EQ(std::memcmp(blob.Data() + 1276, "PBCT", 4), 0);
  int32_t version = 0, length = 0;
  std::memcpy(&version, blob.Data() + 1280, 4);
  std::memcpy(&length, blob.Data() + 1284, 4);
  EXPECT_EQ(version, 2);
  EXPECT_EQ(length, 15);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob.Data()) + 1288, 15), "factory:present");
  double plainInput = 0.0, normalisedInput = 0.0;
  std::memcpy(&normalisedInput, blob.Data() + 4, 8);
  std::memcpy(&plainInput, blob.Data() + 852, 8);
  EXPECT_DOUBLE_EQ(normalisedInput, (4.5 + 12.0) / 24.0);
  EXPECT_DOUBLE_EQ(plainInput, 4.5);

  // Read at an offset, as a host that streams other data first.
  StateBlob shifted;
  shifted.Put("abc", 3);
  shifted.Put(blob.Data(), blob.Size());
  EXPECT_EQ(fresh->LoadState(shifted, 3), 3 + 1303);
  EXPECT_EQ(fresh->CurrentPresetId(), "factory:present");
  EXPECT_DOUBLE_EQ(fresh->ParamValue(tarnwell::kInputParam), 4.5);
  EXPECT_DOUBLE_EQ(fresh->ParamValue(BayParam(2, BayField::Effect)), 11.0);
}

TEST_F(StateChunk, NormalisedCopiesAreNeverRead) {
  StateBlob blob = Saved("user:a.json");
  std::memset(blob.Buffer().DataAs<unsigned char>() + 4, 0x7F, 2 * 53 * 8);
  ASSERT_EQ(fresh->LoadState(blob, 0), blob.Size());
  EXPECT_DOUBLE_EQ(fresh->ParamValue(tarnwell::kInputParam), 4.5);
}

TEST_F(StateChunk, TailsThatLackAReadableIdKeepParametersAndGiveTheEmptyId) {
  const StateBlob saved = Saved("user:x.json");
  struct Case {
    const char* what;
    std::string tail;
  };
  const Case cases[] = {
      {"no marker", ""},
      {"marker cut short", "PBC"},
      {"marker without version", "PBCT"},
      {"wrong marker", "TCBP" + Word(2) + Word(1) + "a"},
      {"version 0", "PBCT" + Word(0) + Word(1) + "a"},
      {"negative version", "PBCT" + Word(-3) + Word(1) + "a"},
      {"no length", "PBCT" + Word(2)},
      {"negative length", "PBCT" + Word(2) + Word(-4) + "abcd"},
      {"length past the end", "PBCT" + Word(2) + Word(10) + "abc"},
      {"huge length", "PBCT" + Word(2) + Word(0x7FFFFFF0) + "abc"},
      {"version 1 with one id", "PBCT" + Word(1) + Word(1) + "a"},
  };
  for (const Case& c : cases) {
    fresh->SetCurrentPresetId("user:before.json");
    const StateBlob blob = ParamsThen(saved, c.tail.data(), static_cast<int32_t>(c.tail.size()));
    EXPECT_EQ(fresh->LoadState(blob, 0), kParamsBlockEnd) << c.what;
    EXPECT_EQ(fresh->CurrentPresetId(), "factory:empty") << c.what;
    EXPECT_DOUBLE_EQ(fresh->ParamValue(tarnwell::kInputParam), 4.5) << c.what;
  }
}

TEST_F(StateChunk, VersionOneTakesTheIdOfTheCurrentSlot) {
  const StateBlob saved = Saved("ignored");
  const std::string ids = "PBCT" + Word(1) + Word(11) + "user:a.json" + Word(11) + "user:b.json";
  for (const auto& [slot, want] :
       {std::pair{0, "user:a.json"}, {1, "user:b.json"}, {2, "user:a.json"}, {-1, "user:a.json"}}) {
    StateBlob blob = ParamsThen(saved, ids.data(), static_cast<int32_t>(ids.size()));
    std::memcpy(blob.Buffer().DataAs<unsigned char>(), &slot, 4);
    EXPECT_EQ(fresh->LoadState(blob, 0), blob.Size()) << slot;
    EXPECT_EQ(fresh->CurrentPresetId(), want) << slot;
  }
}

TEST_F(StateChunk, TooShortForTheParameterBlockFails) {
  const StateBlob saved = Saved("user:x.json");
  for (int32_t size : {0, 3, 4, 4 + 106 * 8, kParamsBlockEnd - 1}) {
    StateBlob blob;
    blob.Put(saved.Data(), size);
    fresh->SetCurrentPresetId("user:before.json");
    EXPECT_EQ(fresh->LoadState(blob, 0), -1) << size;
    EXPECT_EQ(fresh->CurrentPresetId(), "factory:empty") << size;
  }
  EXPECT_EQ(fresh->LoadState(saved, -1), -1);
}

TEST(StoredPresetId, CutAtNulAnd240BytesWithoutSplittingACharacter) {
  EXPECT_EQ(tarnwell::StoredPresetId(std::string("user:a\0b", 8)), "user:a");
  EXPECT_EQ(tarnwell::StoredPresetId(""), "");
  EXPECT_EQ(tarnwell::StoredPresetId(std::string(300, 'x')), std::string(240, 'x'));
  // "人" is three bytes; 80 of them end exactly at 240.
  std::string cjk;
  for (int i = 0; i < 100; ++i) cjk += "人";
  EXPECT_EQ(tarnwell::StoredPresetId(cjk).size(), 240u);
  // Shifted by one byte the cut would split a character: it backs off to 238.
  const std::string shifted = std::string(1, 'a').append(cjk);
  EXPECT_EQ(tarnwell::StoredPresetId(shifted), shifted.substr(0, 238));
}

TEST_F(StateChunk, LongAndEmptyIdsRoundTripAsStored) {
  EXPECT_EQ(fresh->LoadState(Saved(std::string(300, 'y')), 0), 1288 + 300);
  EXPECT_EQ(fresh->CurrentPresetId(), std::string(240, 'y'));
  EXPECT_EQ(fresh->LoadState(Saved(""), 0), 1288);
  EXPECT_EQ(fresh->CurrentPresetId(), "");
}

// The host's bypass flag follows the chunk. Where the marker stands but the id behind it
// cannot be read, nothing tells where the chunk ends: the flag is not guessed from those
// bytes, and the bypass stays as it was.
TEST_F(StateChunk, ADamagedIdLeavesTheHostsBypassAsItWas) {
  using Steinberg::kResultOk;
  tarnwell::host::HostApplication host("Test Host");
  ASSERT_EQ(fresh->initialize(&host), kResultOk);
  const StateBlob saved = Saved("user:x.json");
  const std::string tails[] = {
      "PBCT",
      "PBCT" + Word(0) + Word(1) + "a",
      "PBCT" + Word(2) + Word(-4) + "abcd",
      "PBCT" + Word(2) + Word(0x7FFFFFF0) + "abc",
  };
  for (const int32_t before : {0, 1}) {
    for (const std::string& tail : tails) {
      auto whole = StreamOf(saved, before);
      ASSERT_EQ(fresh->setState(&whole), kResultOk);
      ASSERT_EQ(fresh->getParamNormalized(plugkit::kBypassParamId), before);
      fresh->GetParam(tarnwell::kInputParam)->SetValue(0.0);

      // A damaged chunk is followed by a flag that contradicts the bypass before it.
      auto damaged = StreamOf(ParamsThen(saved, tail.data(), static_cast<int32_t>(tail.size())), 1 - before);
      EXPECT_EQ(fresh->setState(&damaged), kResultOk) << tail.size();
      EXPECT_EQ(fresh->getParamNormalized(plugkit::kBypassParamId), before) << tail.size();
      EXPECT_EQ(fresh->BypassForState(), before != 0) << tail.size();
      EXPECT_EQ(fresh->CurrentPresetId(), "factory:empty");
      EXPECT_DOUBLE_EQ(fresh->ParamValue(tarnwell::kInputParam), 4.5) << "the parameters read are kept";
    }
  }
  fresh->terminate();
}

// A marker or an id length damaged in a saved session moves where the chunk seems to end, so
// the bytes behind it are read as the bypass flag: a piece of the marker or of the id, or
// (with a length too long) bytes behind the real flag that a host may add. None of them is
// the flag, and the bypass stays as it was. What was read is kept, as for any chunk whose
// marker or id cannot be read, and the answer is done.
TEST_F(StateChunk, DamagedMarkersAndIdLengthsLeaveTheHostsBypassAsItWas) {
  using Steinberg::kResultOk;
  tarnwell::host::HostApplication host("Test Host");
  ASSERT_EQ(fresh->initialize(&host), kResultOk);
  const StateBlob blob = Saved("factory:present");
  const std::string saved(reinterpret_cast<const char*>(blob.Data()), static_cast<size_t>(blob.Size()));
  constexpr int32_t kMarkerAt = kParamsBlockEnd, kLengthAt = kParamsBlockEnd + 8;
  struct Case {
    std::string what;
    std::string chunk;
    const char* id;  // null: not asserted (a length too long takes in what follows the id)
  };
  std::vector<Case> cases;
  for (int bit = 0; bit < 32; ++bit) {
    std::string chunk = saved;
    chunk[kMarkerAt + bit / 8] = static_cast<char>(chunk[kMarkerAt + bit / 8] ^ (1 << (bit % 8)));
    cases.push_back({"marker bit " + std::to_string(bit), chunk, "factory:empty"});
  }
  const struct {
    int32_t length;
    const char* id;
  } lengths[] = {{0, ""},       {7, "factory"}, {14, "factory:presen"}, {16, nullptr},        {17, nullptr},
                 {19, nullptr}, {20, nullptr},  {64, nullptr},          {0x7FFFFFFF, nullptr}};
  for (const auto& length : lengths) {
    std::string chunk = saved;
    chunk.replace(kLengthAt, 4, Word(length.length));
    cases.push_back({"id length " + std::to_string(length.length), chunk, length.id});
  }
  for (const int32_t before : {0, 1}) {
    // Behind the flag, none or words that read as the flag contradicting the bypass before.
    std::string contradicting;
    for (int i = 0; i < 16; ++i) contradicting += Word(1 - before);
    for (const std::string& after : {std::string(), contradicting}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ", bypass before " << before << ", " << after.size()
                                        << " bytes behind the flag");
        auto whole = StreamOf(saved, before);
        ASSERT_EQ(fresh->setState(&whole), kResultOk);
        ASSERT_EQ(fresh->getParamNormalized(plugkit::kBypassParamId), before);
        fresh->setParamNormalized(tarnwell::kInputParam, 0.5);
        fresh->GetParam(tarnwell::kInputParam)->SetValue(0.0);

        auto damaged = StreamOf(c.chunk, 1 - before, after);
        EXPECT_EQ(fresh->setState(&damaged), kResultOk);
        EXPECT_EQ(fresh->getParamNormalized(plugkit::kBypassParamId), before);
        EXPECT_EQ(fresh->BypassForState(), before != 0);
        EXPECT_DOUBLE_EQ(fresh->ParamValue(tarnwell::kInputParam), 4.5) << "the parameters read are kept";
        EXPECT_DOUBLE_EQ(fresh->getParamNormalized(tarnwell::kInputParam), (4.5 + 12.0) / 24.0)
            << "and the host's copy of them";
        if (c.id != nullptr) {
          EXPECT_EQ(fresh->CurrentPresetId(), c.id);
        }
      }
    }
  }
  fresh->terminate();
}

}  // namespace
