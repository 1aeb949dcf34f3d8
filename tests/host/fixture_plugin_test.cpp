// The fixture plug-in, a framework plug-in in a really built module, driven by our host as a
// DAW drives it: what it exports, its audio, latency and bypass, its state through faulty
// streams, its editor view and keys, and its idle timer while the host pumps its UI loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "host/memory_stream.h"
#include "host/module.h"
#include "host/plugin_instance.h"
#include "host/render.h"
#include "host/text.h"
#include "platform/host_window.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using tarnwell::host::ComponentHandler;
using tarnwell::host::MemoryStream;
using tarnwell::host::Module;
using tarnwell::host::PluginInstance;

// Parameter ids as the plug-in exports them; the table in the first test shows the bypass is
// exported first, at index 0, although its id lies far above those of Gain and Latency.
constexpr ParamID kGain = 0, kLatency = 1, kBypass = 0x10000;
// The latency parameter is linear in samples over this range: normalized 10.0 / 256 gives 10
// samples, 0.5 gives 128 and 64 samples gives 0.25, as the first and fourth tests check.
constexpr int kMaxLatency = 256;
// Block size given to Start and used for every full block; it must exceed the 10-sample latency of
// the bypass checks so the delayed signal shows inside one block.
constexpr int kBlock = 64;

// A sine of amplitude 0.5 advancing 0.05 radians per sample; different phases give left and right
// different content, so a swapped or delayed channel shows up.
std::vector<float> Signal(int n, float phase) {
  std::vector<float> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = 0.5f * std::sin(phase + 0.05f * static_cast<float>(i));
  return v;
}

// Flattens a rectangle into four numbers so one EXPECT_EQ compares every edge and prints them all
// on failure.
std::vector<int32> Edges(const ViewRect& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

// Converts a UTF-16 string from the plug-in to UTF-8 for comparison with literals; 128 matches the
// String128 buffers the plug-in fills.
std::string Narrow(const TChar* text) { return tarnwell::host::Utf16ToUtf8(text, 128); }

// Loads the fixture module once per test; each test creates its own instances from it, so no state
// carries over between tests.
class FixturePlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // An ASSERT in SetUp ends the test before its body runs, and the error text from Load is
    // printed with the failure.
    ASSERT_TRUE(module_.Load(FIXTURE_BUNDLE, &error)) << error;
  }

  // A started instance, the way a DAW brings one up.
  void Open(PluginInstance& plugin, const std::string& hostName = "Test Host", bool doublePrecision = false) {
    std::string error;
    // The host name given here is the name the plug-in is told; several tests pick a name to
    // switch the plug-in into a lenient mode.
    ASSERT_TRUE(plugin.Create(module_, hostName, &error)) << error;
    // 48 kHz with kBlock as the largest block; doublePrecision chooses whether the instance is
    // driven through Process64 instead of Process.
    ASSERT_TRUE(plugin.Start(48000.0, kBlock, doublePrecision));
  }

  // One stereo block in and out; the changes queued before go with it.
  std::vector<std::vector<float>> Block(PluginInstance& plugin, const std::vector<float>& left,
                                        const std::vector<float>& right) {
    // Output channels take their length from left, so callers pass left and right of equal length.
    std::vector<std::vector<float>> out(2, std::vector<float>(left.size()));
    // Process takes mutable pointers, so the caller's const vectors are copied and stay untouched.
    std::vector<float> l = left, r = right;
    // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function returning
    // void.
    EXPECT_EQ(plugin.Process({l.data(), r.data()}, {out[0].data(), out[1].data()}, static_cast<int>(left.size())),
              kResultOk);
    return out;
  }

  std::vector<uint8_t> Saved(PluginInstance& plugin) {
    std::vector<uint8_t> chunk;
    // On failure the test is marked failed and an empty chunk is returned.
    EXPECT_TRUE(plugin.SaveState(&chunk));
    return chunk;
  }

  // Reads the last four bytes of a saved chunk in host byte order, where the bypass flag sits
  // after the three 8-byte values; callers pass whole chunks, so at least four bytes are present.
  static int32 BypassFlagOf(const std::vector<uint8_t>& chunk) {
    int32 flag = -1;
    std::memcpy(&flag, chunk.data() + chunk.size() - 4, 4);
    return flag;
  }

  Module module_;
};

TEST_F(FixturePlugin, ExportsParametersUnitsAndBypassAndRefusesHostileQueries) {
  PluginInstance plugin;
  Open(plugin);
  IEditController* controller = plugin.Controller();
  // Three user parameters plus the bypass, exported in the index order of the table below.
  ASSERT_EQ(controller->getParameterCount(), 4);
  // One row per exported parameter: index, id, title, units, flags, unit and default normalized
  // value.
  const struct {
    int32 index;
    ParamID id;
    const char* title;
    const char* units;
    int32 flags;
    UnitID unit;
    double defaultValue;
  } infos[] = {{0, kBypass, "Bypass", "", 0x10009, 0, 0.0},
               {1, kGain, "Gain", "dB", ParameterInfo::kCanAutomate, 1, 0.5},
               {2, kLatency, "Latency", "samples", ParameterInfo::kCanAutomate, 2, 0.0},
               {3, 2, "Allocate In Process", "", 0, 0, 0.0}};
  for (const auto& expected : infos) {
    ParameterInfo info{};
    ASSERT_EQ(controller->getParameterInfo(expected.index, info), kResultOk);
    EXPECT_EQ(info.id, expected.id);
    EXPECT_EQ(Narrow(info.title), expected.title);
    EXPECT_EQ(Narrow(info.units), expected.units);
    EXPECT_EQ(info.flags, expected.flags) << expected.title;
    EXPECT_EQ(info.unitId, expected.unit) << expected.title;
    // The default is compared exactly, so it must be stored as an exact double, not computed.
    EXPECT_EQ(info.defaultNormalizedValue, expected.defaultValue) << expected.title;
  }

  FUnknownPtr<IUnitInfo> units(controller);
  ASSERT_TRUE(units);
  // Unit ids equal their index here: Root is 0, Level 1 and Timing 2, matching the unit column of
  // the table above.
  ASSERT_EQ(units->getUnitCount(), 3);
  const char* unitNames[] = {"Root", "Level", "Timing"};
  for (int32 i = 0; i < 3; ++i) {
    UnitInfo unit{};
    ASSERT_EQ(units->getUnitInfo(i, unit), kResultOk);
    EXPECT_EQ(unit.id, i);
    EXPECT_EQ(Narrow(unit.name), unitNames[i]);
  }
  String128 name{};
  EXPECT_EQ(units->getProgramName(65537, 0, name), kResultFalse);  // no preset slots

  String128 text{};
  // The gain points in this file, 0.375 for -6 dB, 0.5 for 0 dB and 0.75 for 12 dB, lie on one
  // line of 48 dB per unit of normalized value: (0.75 - 0.5) * 48 = 12.
  ASSERT_EQ(controller->getParamStringByValue(kGain, 0.75, text), kResultOk);
  EXPECT_EQ(Narrow(text), "12.0");
  std::u16string minusSix = u"-6";
  ParamValue value = 0;
  // The cast lets a char16_t buffer pass where the interface takes TChar.
  ASSERT_EQ(controller->getParamValueByString(kGain, reinterpret_cast<TChar*>(minusSix.data()), value), kResultOk);
  EXPECT_DOUBLE_EQ(value, 0.375);
  EXPECT_DOUBLE_EQ(controller->normalizedParamToPlain(kLatency, 0.5), 128.0);
  EXPECT_DOUBLE_EQ(controller->plainParamToNormalized(kLatency, 64.0), 0.25);

  FUnknownPtr<IMidiMapping> midi(controller);
  ASSERT_TRUE(midi);
  ParamID mapped = 0;
  // Volume on MIDI channel 0 maps to a parameter; the same controller on channel 1 has no mapping.
  EXPECT_EQ(midi->getMidiControllerAssignment(0, 0, kCtrlVolume, mapped), kResultOk);
  EXPECT_EQ(mapped, 65545u);
  EXPECT_EQ(midi->getMidiControllerAssignment(0, 1, kCtrlVolume, mapped), kResultFalse);
  FUnknownPtr<ChannelContext::IInfoListener> channelInfo(controller);
  ASSERT_TRUE(channelInfo);
  // A null list is refused while an empty list is accepted.
  EXPECT_EQ(channelInfo->setChannelContextInfos(nullptr), kResultFalse);
  IPtr<HostAttributeList> list = owned(new HostAttributeList());
  EXPECT_EQ(channelInfo->setChannelContextInfos(list), kResultOk);
  FUnknownPtr<IProcessContextRequirements> requirements(controller);
  ASSERT_TRUE(requirements);
  // The plug-in asks the host for no process-context fields.
  EXPECT_EQ(requirements->getProcessContextRequirements(), 0u);

  ParameterInfo info{};
  UnitInfo unit{};
  // Indexes one past either end of the parameter and unit lists are refused, as are null text
  // buffers.
  EXPECT_EQ(controller->getParameterInfo(-1, info), kResultFalse);
  EXPECT_EQ(controller->getParameterInfo(4, info), kResultFalse);
  EXPECT_EQ(units->getUnitInfo(3, unit), kResultFalse);
  EXPECT_EQ(units->getUnitInfo(-1, unit), kResultFalse);
  EXPECT_EQ(controller->getParamStringByValue(kGain, 0.5, nullptr), kInvalidArgument);
  EXPECT_EQ(controller->getParamValueByString(kGain, nullptr, value), kInvalidArgument);
  // A normalized value outside 0..1 still formats, as the off state, instead of failing.
  EXPECT_EQ(controller->getParamStringByValue(kBypass, -3.0, text), kResultOk);
  EXPECT_EQ(Narrow(text), "off");
  // An unknown id is refused on write and reads back as 0.0; NaN is refused for a known id.
  EXPECT_EQ(controller->setParamNormalized(77, 0.5), kResultFalse);
  EXPECT_EQ(controller->setParamNormalized(kGain, std::nan("")), kInvalidArgument);
  EXPECT_EQ(controller->getParamNormalized(77), 0.0);
}

TEST_F(FixturePlugin, BusesFollowTheLayoutsAndArrangementsMustMatchOneUnlessTheHostIsKnownNotTo) {
  PluginInstance plugin;
  Open(plugin);
  IComponent* component = plugin.Component();
  IAudioProcessor* processor = plugin.Processor();
  // By default two audio inputs, main plus a stereo aux, and one output, with no event inputs.
  ASSERT_EQ(component->getBusCount(kAudio, kInput), 2);
  ASSERT_EQ(component->getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(component->getBusCount(kEvent, kInput), 0);
  BusInfo aux{};
  ASSERT_EQ(component->getBusInfo(kAudio, kInput, 1, aux), kResultOk);
  EXPECT_EQ(Narrow(aux.name), "Aux");
  EXPECT_EQ(aux.busType, kAux);
  EXPECT_EQ(aux.flags, 0u);
  SpeakerArrangement arrangement = 0;
  EXPECT_EQ(processor->getBusArrangement(kInput, 1, arrangement), kResultOk);
  EXPECT_EQ(arrangement, SpeakerArr::kStereo);
  // Index 2 is past the last input bus, so it is an invalid argument rather than a plain refusal.
  EXPECT_EQ(processor->getBusArrangement(kInput, 2, arrangement), kInvalidArgument);

  // Three entries so the same array serves requests for one, two or three buses.
  SpeakerArrangement stereo[] = {SpeakerArr::kStereo, SpeakerArr::kStereo, SpeakerArr::kStereo};
  SpeakerArrangement mono[] = {SpeakerArr::kMono};
  // Asking for a single stereo input is accepted and removes the aux bus, leaving only the main
  // input.
  ASSERT_EQ(processor->setBusArrangements(stereo, 1, stereo, 1), kResultOk);
  ASSERT_EQ(component->getBusCount(kAudio, kInput), 1);
  BusInfo only{};
  component->getBusInfo(kAudio, kInput, 0, only);
  EXPECT_EQ(Narrow(only.name), "Input");
  EXPECT_EQ(processor->setBusArrangements(stereo, 3, stereo, 1), kResultFalse);  // more buses than any layout
  EXPECT_EQ(processor->setBusArrangements(mono, 1, stereo, 1), kResultFalse);    // no mono layout
  EXPECT_EQ(processor->setBusArrangements(nullptr, 1, stereo, 1), kInvalidArgument);
  EXPECT_EQ(component->getBusCount(kAudio, kInput), 1);  // refusals change no bus
  // Asking again for two stereo inputs brings the aux bus back.
  ASSERT_EQ(processor->setBusArrangements(stereo, 2, stereo, 1), kResultOk);
  EXPECT_EQ(component->getBusCount(kAudio, kInput), 2);

  // For these two host names the plug-in answers a mono request with success yet keeps its stereo
  // layout, so the bus count stays at two.
  for (const char* host : {"Ardour 8.4", "Harrison Mixbus"}) {
    PluginInstance lenient;
    Open(lenient, host);
    EXPECT_EQ(lenient.Processor()->setBusArrangements(mono, 1, mono, 1), kResultOk) << host;
    EXPECT_EQ(lenient.Component()->getBusCount(kAudio, kInput), 2) << host;
  }
}

TEST_F(FixturePlugin, AudioIsBitExactIn32And64BitInPlaceAndWithoutAllocating) {
  std::vector<float> left = Signal(kBlock, 0.1f), right = Signal(kBlock, 2.0f);
  PluginInstance plugin;
  Open(plugin);
  plugin.InputChanges().Add(kGain, 0, 0.1);
  // Both points arrive in the same block; with 0.5 meaning 0 dB the output must equal the input
  // bit for bit.
  plugin.InputChanges().Add(kGain, 9, 0.5);  // only the last point counts: 0 dB
  // Ids the plug-in does not own, some close to kBypass, must be skipped without touching any
  // parameter.
  for (ParamID ignored : {3u, 0xFFFFu, 65537u, 65538u + 7u, 0x80000000u}) plugin.InputChanges().Add(ignored, 0, 1.0);
  auto out = Block(plugin, left, right);
  EXPECT_EQ(out[0], left);
  EXPECT_EQ(out[1], right);
  std::vector<float> inPlaceL = left, inPlaceR = right;
  // Input and output share buffers here; the result must still be unchanged.
  plugin.Process({inPlaceL.data(), inPlaceR.data()}, {inPlaceL.data(), inPlaceR.data()}, kBlock);
  EXPECT_EQ(inPlaceL, left);
  plugin.InputChanges().Add(kGain, 0, 0.375);  // -6 dB
  out = Block(plugin, left, right);
  // -6 dB is a factor of 10^(-6/20), about 0.501, checked on sample 10 to within float rounding.
  EXPECT_FLOAT_EQ(out[0][10], static_cast<float>(left[10] * std::pow(10.0, -6.0 / 20.0)));
  EXPECT_EQ(plugin.Process({}, {}, 0), kResultOk);  // a flush call: no buses, no samples
  // PluginInstance counts allocations made inside Process; every call above, the empty flush
  // included, must allocate nothing.
  EXPECT_EQ(plugin.AllocationsDuringProcess(), 0u);

  PluginInstance wide;
  Open(wide, "Test Host", true);
  std::vector<double> l(left.begin(), left.end()), r(right.begin(), right.end());
  std::vector<double> l64 = l, r64 = r;
  wide.Process64({l64.data(), r64.data()}, {l64.data(), r64.data()}, kBlock);
  EXPECT_EQ(l64, l);
  EXPECT_EQ(r64, r);
  std::vector<double> key(kBlock, 0.9);  // a side-chain signal does not reach the output
  // Four inputs: the main stereo pair plus the aux pair, fed a constant key on both channels.
  wide.Process64({l64.data(), r64.data(), key.data(), key.data()}, {l64.data(), r64.data()}, kBlock);
  EXPECT_EQ(l64, l);
  EXPECT_EQ(wide.AllocationsDuringProcess(), 0u);
}

TEST_F(FixturePlugin, LatencyChangedOnTheAudioThreadReachesTheHostAtAnIdleTickOfTheUIThread) {
  PluginInstance plugin;
  Open(plugin);
  std::vector<float> left = Signal(kBlock, 0.3f), right = Signal(kBlock, 1.3f);
  // Normalized 10 / 256 gives a latency of 10 samples.
  plugin.InputChanges().Add(kLatency, 0, 10.0 / kMaxLatency);
  // The block runs on a separate thread, so the latency change happens off the thread that later
  // pumps the UI loop.
  std::thread audio([&] { Block(plugin, left, right); });
  audio.join();
  EXPECT_EQ(plugin.Processor()->getLatencySamples(), 10u);
  // Collects only the restart requests from everything the component handler logged.
  auto restarts = [&] {
    std::vector<ComponentHandler::Call> found;
    for (const auto& call : plugin.Handler().Calls())
      if (call.kind == ComponentHandler::Kind::Restart) found.push_back(call);
    return found;
  };
  EXPECT_TRUE(restarts().empty());  // never from the audio thread

  // Pumping the UI loop lets the plug-in's idle timer run and pass on the pending latency change.
  plugin.RunUiLoopFor(200);
  ASSERT_EQ(restarts().size(), 1u);
  EXPECT_EQ(restarts()[0].flags, kLatencyChanged);
  // The restart arrives on the test thread, the one that ran the UI loop.
  EXPECT_EQ(restarts()[0].thread, std::this_thread::get_id());

  // The block routine does not delay; the bypass path delays by the reported latency.
  EXPECT_EQ(Block(plugin, left, right)[0], left);
  // With bypass on, output equals input delayed by the 10 reported samples: samples 0 to 9 are
  // zero and sample i is input i - 10.
  plugin.InputChanges().Add(kBypass, 0, 1.0);
  auto bypassed = Block(plugin, left, right);
  for (int i = 0; i < kBlock; ++i)
    EXPECT_EQ(bypassed[0][static_cast<size_t>(i)], i < 10 ? 0.0f : left[static_cast<size_t>(i - 10)]) << i;
  EXPECT_EQ(plugin.Processor()->getTailSamples(), 0u);
  EXPECT_EQ(plugin.AllocationsDuringProcess(), 0u);
}

TEST_F(FixturePlugin, StateRoundTripsWithTheBypassFlagAndTheRestoredBypassWaitsForTheNextBlock) {
  PluginInstance plugin;
  Open(plugin);
  plugin.InputChanges().Add(kGain, 0, 0.25);
  plugin.InputChanges().Add(kLatency, 0, 5.0 / kMaxLatency);
  plugin.InputChanges().Add(kBypass, 0, 1.0);
  // Even from the thread that pumps the UI, a latency change inside a process call is held back
  // until an idle tick.
  Block(plugin, Signal(8, 0), Signal(8, 1));  // on the UI thread, inside a process call
  auto restarts = [](PluginInstance& p) {
    int n = 0;
    for (const auto& call : p.Handler().Calls()) n += call.kind == ComponentHandler::Kind::Restart;
    return n;
  };
  EXPECT_EQ(restarts(plugin), 0);
  plugin.RunUiLoopFor(100);
  EXPECT_EQ(restarts(plugin), 1);
  std::vector<uint8_t> chunk = Saved(plugin);
  // Three 8-byte values followed by a 4-byte bypass flag: 3 * 8 + 4 = 28 bytes.
  ASSERT_EQ(chunk.size(), 3 * 8 + 4u);
  EXPECT_EQ(BypassFlagOf(chunk), 1);

  PluginInstance restored;
  Open(restored);
  ASSERT_TRUE(restored.LoadState(chunk));
  EXPECT_DOUBLE_EQ(restored.Controller()->getParamNormalized(kGain), 0.25);
  EXPECT_DOUBLE_EQ(restored.Controller()->getParamNormalized(kBypass), 1.0);
  EXPECT_EQ(restored.Processor()->getLatencySamples(), 5u);
  EXPECT_EQ(restarts(restored), 1);  // outside a process call the UI thread tells the host at once
  // The processor follows the host's queue, but a save before any block keeps the flag.
  EXPECT_EQ(Saved(restored), chunk);
  // bypassCopy is the expected bypassed output with a 5-sample delay: five zeros, then the dry
  // signal shifted by five.
  const std::vector<float> dry = Signal(8, 0);
  std::vector<std::vector<float>> out = Block(restored, dry, Signal(8, 1));
  std::vector<float> bypassCopy(dry.size(), 0.0f);
  std::copy(dry.begin(), dry.end() - 5, bypassCopy.begin() + 5);
  EXPECT_NE(out[0], bypassCopy) << "the switch waits for the queue";
  // A block without a bypass change leaves the restored flag as it was, so the chunk is still
  // saved unchanged.
  EXPECT_EQ(Saved(restored), chunk);
  // Only a bypass change through the host's queue clears the flag that later saves report.
  restored.InputChanges().Add(kBypass, 0, 0.0);
  Block(restored, Signal(8, 0), Signal(8, 1));
  EXPECT_EQ(BypassFlagOf(Saved(restored)), 0);
}

TEST_F(FixturePlugin, StateStreamFaultsAreReportedAndKeepWhatWasRead) {
  PluginInstance source;
  Open(source);
  source.InputChanges().Add(kGain, 0, 0.75);
  Block(source, Signal(8, 0), Signal(8, 1));
  const std::vector<uint8_t> chunk = Saved(source);
  // The chunk of a fresh instance, to show that a failed load leaves the defaults untouched.
  const std::vector<uint8_t> defaults = [&] {
    PluginInstance fresh;
    Open(fresh);
    return Saved(fresh);
  }();

  PluginInstance plugin;
  Open(plugin);
  IComponent* component = plugin.Component();
  MemoryStream refusing;
  refusing.writesFail = true;
  EXPECT_EQ(component->getState(&refusing), kResultFalse);
  MemoryStream shortWrites;
  // Writes stop after 10 of the 28 bytes, which must count as failure.
  shortWrites.writeLimit = 10;
  EXPECT_EQ(component->getState(&shortWrites), kResultFalse);
  EXPECT_EQ(component->getState(nullptr), kInvalidArgument);
  EXPECT_EQ(component->setState(nullptr), kInvalidArgument);

  MemoryStream failingReads(chunk);
  failingReads.readsReportFailure = true;  // the bytes arrive, the answer says failure
  EXPECT_EQ(component->setState(&failingReads), kResultFalse);
  // Nothing from the refused read may reach the parameters.
  EXPECT_EQ(Saved(plugin), defaults);

  // Only 10 of the 28 bytes: too short for even the values, so bypass stays off.
  MemoryStream rejected(std::vector<uint8_t>(chunk.begin(), chunk.begin() + 10));
  EXPECT_EQ(component->setState(&rejected), kResultFalse);
  EXPECT_EQ(plugin.Controller()->getParamNormalized(kBypass), 0.0);

  // A stream that clamps a seek before its start to 0 must not turn a rejected chunk into
  // a bypass flag read from the chunk's first bytes.
  MemoryStream clamping(std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  clamping.seekClampsNegative = true;
  EXPECT_EQ(component->setState(&clamping), kResultFalse);
  EXPECT_EQ(plugin.Controller()->getParamNormalized(kBypass), 0.0);

  // Without the bypass flag: refused, but the parameters that were read keep their values.
  MemoryStream noFlag(std::vector<uint8_t>(chunk.begin(), chunk.end() - 4));
  // The 24 bytes hold all three values, which are kept, while the missing flag makes the load
  // fail; the source had bypass off, so the next save matches the chunk.
  EXPECT_EQ(component->setState(&noFlag), kResultFalse);
  EXPECT_EQ(Saved(plugin), chunk);

  // A host stream positioned after bytes of its own: the flag is read after the chunk.
  std::vector<uint8_t> prefixed = {9, 9, 9, 9, 9};
  prefixed.insert(prefixed.end(), chunk.begin(), chunk.end() - 4);
  const int32 on = 1;
  prefixed.insert(prefixed.end(), reinterpret_cast<const uint8_t*>(&on), reinterpret_cast<const uint8_t*>(&on) + 4);
  MemoryStream offset(prefixed);
  offset.seek(5, IBStream::kIBSeekSet, nullptr);
  ASSERT_EQ(component->setState(&offset), kResultOk);
  EXPECT_DOUBLE_EQ(plugin.Controller()->getParamNormalized(kGain), 0.75);
  EXPECT_DOUBLE_EQ(plugin.Controller()->getParamNormalized(kBypass), 1.0);

  PluginInstance lenient;
  // Under this host name a read that delivers its bytes but reports failure is accepted.
  Open(lenient, "WaveLab Pro 12");
  MemoryStream lenientReads(chunk);
  lenientReads.readsReportFailure = true;
  EXPECT_EQ(lenient.Component()->setState(&lenientReads), kResultOk);
  EXPECT_DOUBLE_EQ(lenient.Controller()->getParamNormalized(kGain), 0.75);
}

TEST_F(FixturePlugin, EditorViewAttachesSizesAndClosesAndKeepsThePlugInAlive) {
  PluginInstance plugin;
  Open(plugin);
  IEditController* controller = plugin.Controller();
  // An unknown view type and a null type both yield no view.
  EXPECT_EQ(controller->createView("x"), nullptr);
  EXPECT_EQ(controller->createView(nullptr), nullptr);
  ASSERT_TRUE(plugin.OpenEditor());
  IPlugView* view = plugin.Editor();
  EXPECT_EQ(view->isPlatformTypeSupported(plugkit::platform::kViewPlatformType), kResultOk);
  EXPECT_EQ(view->isPlatformTypeSupported("HWND"), kResultOk);
  EXPECT_EQ(view->isPlatformTypeSupported("NSView"), kResultFalse);
  EXPECT_EQ(view->isPlatformTypeSupported(nullptr), kResultFalse);

  ViewRect size{};
  ASSERT_EQ(view->getSize(&size), kResultOk);
  // The editor has a fixed size of 227 by 303.
  EXPECT_EQ(Edges(size), Edges(ViewRect(0, 0, 227, 303)));
  EXPECT_EQ(view->getSize(nullptr), kInvalidArgument);
  // The constraint keeps left and top and sets width and height: 10 + 227 = 237 and 20 + 303 =
  // 323; applying it again changes nothing.
  ViewRect wanted(10, 20, 1010, 220);
  EXPECT_EQ(view->checkSizeConstraint(&wanted), kResultOk);
  EXPECT_EQ(Edges(wanted), Edges(ViewRect(10, 20, 237, 323)));
  EXPECT_EQ(view->checkSizeConstraint(&wanted), kResultOk);
  EXPECT_EQ(Edges(wanted), Edges(ViewRect(10, 20, 237, 323)));
  EXPECT_EQ(view->checkSizeConstraint(nullptr), kInvalidArgument);
  // Rectangles at the ends of the int32 range are constrained without overflow.
  ViewRect farRight(INT32_MAX - 10, 0, INT32_MAX, 10);
  EXPECT_EQ(view->checkSizeConstraint(&farRight), kResultOk);
  // Left + 227 would pass INT32_MAX, so the right edge stays at INT32_MAX while the bottom becomes
  // 0 + 303.
  EXPECT_EQ(Edges(farRight), Edges(ViewRect(INT32_MAX - 10, 0, INT32_MAX, 303)));
  ViewRect everything(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  EXPECT_EQ(view->checkSizeConstraint(&everything), kResultOk);
  // From INT32_MIN the fixed size fits, giving right INT32_MIN + 227 and bottom INT32_MIN + 303.
  EXPECT_EQ(Edges(everything), Edges(ViewRect(INT32_MIN, INT32_MIN, INT32_MIN + 227, INT32_MIN + 303)));
  EXPECT_EQ(view->onSize(&wanted), kResultFalse);  // the editor has a fixed size
  EXPECT_EQ(view->canResize(), kResultFalse);
  FUnknownPtr<IPlugViewContentScaleSupport> scale(view);
  ASSERT_TRUE(scale);
  // A content scale factor is accepted although the size stays fixed.
  EXPECT_EQ(scale->setContentScaleFactor(1.5f), kResultOk);

  // A plain character is handled, as are key up events for it.
  EXPECT_EQ(view->onKeyDown(u'a', 0, 0), kResultOk);
  EXPECT_EQ(view->onKeyDown(0, 129, 0), kResultOk);    // a character by key code: '1'
  EXPECT_EQ(view->onKeyDown(0, 58, 0), kResultFalse);  // no virtual key
  EXPECT_EQ(view->onKeyUp(u'a', 0, 0), kResultOk);
  plugin.CloseEditor();

  // A second view refuses a missing parent; a view the host still holds keeps the plug-in.
  IPlugView* late = controller->createView(ViewType::kEditor);
  ASSERT_NE(late, nullptr);
  // A null parent and an unsupported platform type are both refused.
  EXPECT_EQ(late->attached(nullptr, plugkit::platform::kViewPlatformType), kResultFalse);
  EXPECT_EQ(late->attached(reinterpret_cast<void*>(1), "NSView"), kResultFalse);
  // The host still holds the late view, which must keep working after the instance is destroyed.
  plugin.Destroy();
  ViewRect stillThere{};
  EXPECT_EQ(late->getSize(&stillThere), kResultOk);
  // Drops the test's own reference to the late view.
  late->release();
}

TEST_F(FixturePlugin, RenderTakesParametersByIdBypassAndASavedSessionState) {
  tarnwell::host::AudioFile input, bypassed, restored;
  input.sampleRate = 48000;
  input.channels = {Signal(300, 0.2f), Signal(300, 1.2f)};
  tarnwell::host::RenderOptions options;
  // 77 does not divide 300, so the last block holds only 300 - 3 * 77 = 69 samples.
  options.blockSize = 77;
  options.parameters = {{"1", "10"}};  // the latency, by id and display text
  options.bypass = true;
  options.saveStateFile = ::testing::TempDir() + "tarnwell_fixture_state.bin";
  std::string error;
  ASSERT_TRUE(Render(module_, input, options, &bypassed, &error)) << error;
  // Bypass with a latency of 10 gives zeros for samples 0 to 9 and the input delayed by 10
  // afterwards.
  for (size_t i = 0; i < 300; ++i) ASSERT_EQ(bypassed.channels[0][i], i < 10 ? 0.0f : input.channels[0][i - 10]) << i;

  tarnwell::host::RenderOptions session;
  session.blockSize = 128;
  // Latency and bypass come only from the saved state, here with a different block size, and must
  // give the same output.
  session.stateFile = options.saveStateFile;
  ASSERT_TRUE(Render(module_, input, session, &restored, &error)) << error;
  EXPECT_EQ(restored.channels, bypassed.channels);
  // The temporary state file is removed once both renders are done.
  std::remove(options.saveStateFile.c_str());
}

TEST_F(FixturePlugin, UnderAHostThatSendsEveryKeyOnlyTheSpaceBarIsPassedOn) {
  for (bool nameFails : {false, true}) {
    PluginInstance plugin;
    plugin.Host().nameFails = nameFails;  // then the host counts as unknown
    Open(plugin, "REAPER");
    ASSERT_TRUE(plugin.OpenEditor());
    IPlugView* view = plugin.Editor();
    // When the host name is known, the character is returned unhandled; with a failing name query
    // it is handled as under any other host.
    EXPECT_EQ(view->onKeyDown(u'a', 0, 0), nameFails ? kResultOk : kResultFalse);
    // Key code 7 is handled in both cases.
    EXPECT_EQ(view->onKeyDown(0, 7, 0), kResultOk);
  }
}

TEST_F(FixturePlugin, TerminateAndInitializeAgainExportsEverythingAnew) {
  tarnwell::host::HostApplication host;  // outlives the plug-in, which holds it until terminate
  PluginInstance plugin;
  Open(plugin);
  // The instance is stopped before the component is terminated.
  plugin.Stop();
  IComponent* component = plugin.Component();
  ASSERT_EQ(component->terminate(), kResultOk);
  // After terminate the controller exports no parameters.
  EXPECT_EQ(plugin.Controller()->getParameterCount(), 0);
  // Initializing again with a separate host object restores all four parameters and the three
  // units.
  ASSERT_EQ(component->initialize(&host), kResultOk);
  EXPECT_EQ(plugin.Controller()->getParameterCount(), 4);
  FUnknownPtr<IUnitInfo> units(plugin.Controller());
  EXPECT_EQ(units->getUnitCount(), 3);
  // Parameters accept values again after the second initialize.
  EXPECT_EQ(plugin.Controller()->setParamNormalized(kBypass, 1.0), kResultOk);
  EXPECT_EQ(component->initialize(&host), kResultFalse);  // already initialised
}

}  // namespace
