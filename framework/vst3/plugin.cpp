/*
 * Answers the host's component, processor and controller calls for IPluginVST3 by routing each one
 * to the framework bases or to the SDK's single-component effect. initialize builds the buses from
 * the layouts with the most buses and exports the parameters, then identifies the host and picks
 * the idle timer's run loop. setBusArrangements later rebuilds the buses for whichever layout
 * matches the host's channel counts. getState and setState move the plug-in's chunk followed by a
 * 32-bit bypass flag. The parameter calls keep the SDK's Parameter objects and the framework's
 * IParams in step. Latency changes reach the host either at once or through an atomic flag that
 * the idle tick drains.
 */
#include "framework/vst3/plugin.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "framework/core/grow_string.h"
#include "framework/core/state_blob.h"
#include "framework/vst3/host_run_loop.h"
#include "framework/vst3/ids.h"
#include "framework/vst3/midi_controllers.h"
#include "framework/vst3/parameter_export.h"
#include "framework/vst3/text.h"
#include "framework/vst3/view.h"
#include "platform/thread_identity.h"
#include "platform/view_platform_type.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "webview/browser_runtime.h"

namespace plugkit {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Hosts whose bus arrangement requests are all taken as they come, and the host whose
// streams report failures on reads that still deliver their bytes.
constexpr HostId kArrangementsAsGivenHosts[] = {28, 45};
// With this host, setState keeps reading after a read reports failure, as long as the read
// delivered bytes.
constexpr HostId kLenientStreamHost = 31;
// setState pulls the stream in pieces of this size because the chunk's length is known only after
// LoadState has parsed it.
constexpr int32 kStateReadPiece = 128;
constexpr uint32 kInfiniteTailSamples = 0xFFFFFFFFu;
// The framework's mark for an endless tail; getTailSamples turns it into kInfiniteTailSamples.
constexpr int32_t kEndlessTail = 0x7FFFFFFF;

// Maps a bus's channel count to one fixed speaker arrangement. Counts with no entry, such as 0, 11
// to 15 or anything above 16, give 0, an empty arrangement.
SpeakerArrangement ArrangementFor(int32_t channels) {
  switch (channels) {
    case 1:
      return 0x80000;
    case 2:
      return 0x3;
    case 3:
      return 0x7;
    case 4:
      return 0xF00000;
    case 5:
      return 0x37;
    case 6:
      return 0x3F;
    case 7:
      return 0xF7;
    case 8:
      return 0x63F;
    case 9:
      return 0x7C000F00000;
    case 10:
      return 0x300063F;
    case 16:
      return 0x3FFC000F00000;
    default:
      return 0;
  }
}

// NaN counts as 0; the SDK's parameter objects only limit values to 0..1.
ParamValue LimitNormalised(ParamValue value) { return value >= 0.0 ? std::min(value, 1.0) : 0.0; }

// A zero size succeeds without touching the stream. Otherwise the write counts only if the stream
// returns kResultOk and took every byte; a short write fails and is not retried.
bool WriteAll(IBStream* stream, const void* bytes, int32 size) {
  if (size == 0) return true;
  int32 written = 0;
  return stream->write(const_cast<void*>(bytes), size, &written) == kResultOk && written == size;
}

}  // namespace

// uiThread_ is the constructing thread; SetLatencySamples compares against it to decide whether
// the host may be called at once.
IPluginVST3::IPluginVST3(const PluginSetup& setup)
    : IPluginAPIBase(setup), IPluginVST3ProcessorBase(setup, *this), uiThread_(platform::CurrentThreadId()) {
  // No run loop is known yet, so the timer starts from the platform's timers until initialize
  // supplies one.
  StartIdleTimer();
}

IPluginVST3::~IPluginVST3() {
  // The timer is halted before it is detached, so no tick can arrive while the run loops are being
  // dropped.
  StopIdleTimer();
  DriveIdleTimerFrom(nullptr);  // the halted timer stays halted; the loop is forgotten
}

// --- Initialisation.

tresult PLUGIN_API IPluginVST3::initialize(FUnknown* context) {
  // The SDK refuses a second initialize only when the first one brought a host context.
  if (initialized_ || SingleComponentEffect::initialize(context) != kResultOk) return kResultFalse;
  // Set as soon as the SDK accepts the context, so a second initialize is refused even when a
  // later step here returns an error.
  initialized_ = true;
  try {
    SetUpBuses();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  const ParameterExportResult exported =
      ExportParameters(*this, parameters, std::span<const IParam* const>(Params(), static_cast<size_t>(NParams())),
                       Kind() == PluginKind::Instrument, TakesMidi());
  // Recorded before the completeness check, so terminate still clears it after a kOutOfMemory
  // return.
  bypassParameter_ = exported.bypass;
  if (!exported.complete) return kOutOfMemory;
  // The host is looked up from the context only when nothing has identified it yet.
  if (GetHostId() == kHostNotIdentified) IdentifyHostFrom(context);
  OnHostKnown();
  NotifyAllParamsChanged(ParamChangeOrigin::Reset);
  // The context's run loop is owned from here until terminate, and DriveIdleTimerFromHost prefers
  // it over a view frame's loop.
  contextRunLoop_ = FindHostRunLoop(context);
  DriveIdleTimerFromHost();
  return kResultOk;
}

// With neither loop, null is passed and the timer runs from the platform's timers.
void IPluginVST3::DriveIdleTimerFromHost() noexcept {
  DriveIdleTimerFrom(contextRunLoop_ != nullptr ? contextRunLoop_.get() : frameRunLoop_);
}

void IPluginVST3::UseFrameRunLoop(TimerLoop* loop) noexcept {
  frameRunLoop_ = loop;
  DriveIdleTimerFromHost();
}

// Only the loop currently in use is dropped, so a view that goes after another view has attached
// its own loop leaves that loop in place.
void IPluginVST3::ForgetFrameRunLoop(const TimerLoop* loop) noexcept {
  if (frameRunLoop_ != loop) return;
  frameRunLoop_ = nullptr;
  DriveIdleTimerFromHost();
}

void IPluginVST3::IdentifyHostFrom(FUnknown* context) {
  IHostApplication* host = nullptr;
  if (context == nullptr ||
      context->queryInterface(IHostApplication::iid, reinterpret_cast<void**>(&host)) != kResultOk || host == nullptr)
    return;
  String128 wide{};
  // If getName fails, the name is zeroed rather than left partly written.
  if (host->getName(wide) != kResultOk) std::memset(wide, 0, sizeof wide);
  host->release();
  char name[128];
  NarrowLowBytes(wide, 128, name, sizeof name);
  SetHost(name, 0);
}

// For each bus in the layout, bus 0 becomes the main bus and is active by default; every further
// bus is an inactive aux bus. Channel counts and labels come from the layout tables.
void IPluginVST3::AddAudioBuses(BusDirection direction, int32_t layout) {
  const int32_t count = Layouts().BusCount(layout, direction);
  for (int32_t bus = 0; bus < count; ++bus) {
    GrowString label;
    GetBusLabel(direction, bus, count, label);
    String128 name;
    WidenBytes(name, label.Get());
    const SpeakerArrangement arrangement = ArrangementFor(Layouts().BusChannels(layout, direction, bus));
    const BusType type = bus == 0 ? kMain : kAux;
    const int32 flags = bus == 0 ? BusInfo::kDefaultActive : 0;
    if (direction == BusDirection::Input)
      addAudioInput(name, arrangement, type, flags);
    else
      addAudioOutput(name, arrangement, type, flags);
  }
}

// The input and output layouts are chosen separately, each as the one MaxNBuses reports for the
// most buses in that direction.
void IPluginVST3::SetUpBuses() {
  int32_t inputLayout = 0, outputLayout = 0;
  MaxNBuses(BusDirection::Input, &inputLayout);
  const int32_t outputs = MaxNBuses(BusDirection::Output, &outputLayout);
  AddAudioBuses(BusDirection::Input, inputLayout);
  AddAudioBuses(BusDirection::Output, outputLayout);
  // A MIDI effect with no audio outputs still gets one output with an empty arrangement.
  if (Kind() == PluginKind::MidiEffect && outputs == 0) addAudioOutput(STR16("Dummy Output"), 0, kMain, 0);
  if (TakesMidi()) addEventInput(STR16("MIDI Input"), 1, kMain, BusInfo::kDefaultActive);
  if (EmitsMidi()) addEventOutput(STR16("MIDI Output"), 1, kMain, BusInfo::kDefaultActive);
}

tresult PLUGIN_API IPluginVST3::terminate() {
  // The host context and its run loop are the host's only until terminate.
  std::unique_ptr<TimerLoop> leaving = std::exchange(contextRunLoop_, nullptr);
  DriveIdleTimerFromHost();
  leaving.reset();
  // The container releases the bypass object; a later initialize makes a new one.
  bypassParameter_ = nullptr;
  initialized_ = false;
  return SingleComponentEffect::terminate();
}

tresult PLUGIN_API IPluginVST3::setActive(TBool state) {
  OnActivationChanged(state != 0);
  return kResultOk;
}

// --- Buses.

tresult PLUGIN_API IPluginVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                   SpeakerArrangement* outputs, int32 numOuts) {
  // For these hosts every request is accepted without changing buses or channel connections.
  for (HostId host : kArrangementsAsGivenHosts)
    if (GetHostId() == host) return kResultOk;
  if (numIns < 0 || numOuts < 0 || (numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr))
    return kInvalidArgument;
  // Every channel is disconnected before the bus counts are checked, so a request with too many
  // buses returns kResultFalse with all channels disconnected.
  SetChannelConnections(BusDirection::Input, 0, NChannels(BusDirection::Input), false);
  SetChannelConnections(BusDirection::Output, 0, NChannels(BusDirection::Output), false);
  if (numIns > MaxNBuses(BusDirection::Input) || numOuts > MaxNBuses(BusDirection::Output)) return kResultFalse;
  try {
    std::vector<int32_t> inChannels, outChannels;
    // A bus's channel count is the number of set bits in its arrangement; for example, 0x3 has two
    // set bits and counts as two channels.
    for (int32 i = 0; i < numIns; ++i) inChannels.push_back(std::popcount(static_cast<uint64>(inputs[i])));
    for (int32 i = 0; i < numOuts; ++i) outChannels.push_back(std::popcount(static_cast<uint64>(outputs[i])));
    // FindChannelLayout returns a negative index when no layout has these channel counts.
    const int32_t layout = FindChannelLayout(inChannels, outChannels);
    if (layout < 0) return kResultFalse;
    // The rebuilt buses keep the activation the host gave the buses at their index.
    std::vector<bool> inActive, outActive;
    for (auto& bus : audioInputs) inActive.push_back(bus->isActive());
    for (auto& bus : audioOutputs) outActive.push_back(bus->isActive());
    removeAudioBusses();
    AddAudioBuses(BusDirection::Input, layout);
    AddAudioBuses(BusDirection::Output, layout);
    for (size_t i = 0; i < audioInputs.size() && i < inActive.size(); ++i) audioInputs[i]->setActive(inActive[i]);
    for (size_t i = 0; i < audioOutputs.size() && i < outActive.size(); ++i) audioOutputs[i]->setActive(outActive[i]);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return kResultOk;
}

int32_t IPluginVST3::DeclaredAudioBusCount(BusDirection direction) const noexcept {
  return static_cast<int32_t>(direction == BusDirection::Input ? audioInputs.size() : audioOutputs.size());
}

bool IPluginVST3::IsAudioBusActive(BusDirection direction, int32_t bus) const noexcept {
  const BusList& list = direction == BusDirection::Input ? audioInputs : audioOutputs;
  return bus >= 0 && static_cast<size_t>(bus) < list.size() && list[static_cast<size_t>(bus)]->isActive();
}

// --- State.

tresult PLUGIN_API IPluginVST3::getState(IBStream* stream) {
  if (stream == nullptr) return kInvalidArgument;
  StateBlob blob;
  if (!SaveState(blob)) return kResultFalse;
  // The flag is written as the raw bytes of an int32, 0 or 1, directly after the chunk.
  const int32 bypass = BypassForState() ? 1 : 0;
  if (!WriteAll(stream, blob.Data(), blob.Size()) || !WriteAll(stream, &bypass, sizeof bypass)) return kResultFalse;
  return kResultOk;
}

tresult PLUGIN_API IPluginVST3::setState(IBStream* stream) {
  if (stream == nullptr) return kInvalidArgument;
  int64 start = 0;
  // The chunk's start is kept so that the flag can be found at start plus the chunk length. A
  // failed tell or a negative position counts as 0.
  if (stream->tell(&start) != kResultOk || start < 0) start = 0;

  StateBlob blob;
  const bool lenient = GetHostId() == kLenientStreamHost;
  // Reads the rest of the stream into the blob. It stops when a read delivers nothing, when it
  // fails on a strict host, or when the blob refuses more bytes.
  for (;;) {
    char piece[kStateReadPiece];
    int32 got = 0;
    const tresult result = stream->read(piece, kStateReadPiece, &got);
    if (got <= 0 || (result != kResultOk && !lenient)) break;
    // The min keeps a stream that reports more bytes than were asked for from overrunning piece.
    if (!blob.Put(piece, std::min(got, kStateReadPiece))) break;
  }

  // LoadState returns the offset just past the chunk it parsed, or a negative value on failure.
  const int32_t pos = LoadState(blob, 0);
  if (pos < 0) return kResultFalse;
  bool restoreBypass = LoadedStateEndsAtBypass();
  int32 bypass = 0;
  if (restoreBypass) {
    int32 got = 0;
    // The stream has already been read past the chunk, so it must seek back to where the flag
    // sits.
    if (stream->seek(start + pos, IBStream::kIBSeekSet, nullptr) != kResultOk) return kResultFalse;
    const tresult flagRead = stream->read(&bypass, sizeof bypass, &got);
    if ((flagRead != kResultOk && !lenient) || got != static_cast<int32>(sizeof bypass)) return kResultFalse;
    // getState writes 0 or 1. Anything else there means the plug-in's data did not end where
    // its reader stopped (a damaged marker or length, or no chunk of ours at all): those bytes
    // say nothing about the bypass, which stays as it was.
    restoreBypass = bypass == 0 || bypass == 1;
  }

  // Each parameter object is set to its loaded value so the host reads it back; no edit is sent.
  for (int32_t i = 0; i < NParams(); ++i) MirrorParamValueToHost(i, GetParam(i)->NormaliseValue(GetParam(i)->Value()));
  if (restoreBypass) {
    // The bypass object can be null, for example when no bypass parameter was exported;
    // HoldRestoredBypass runs either way.
    if (bypassParameter_ != nullptr) bypassParameter_->setNormalized(static_cast<ParamValue>(bypass));
    HoldRestoredBypass(bypass != 0);
  }
  // Runs only after all parameters and any bypass have been set.
  OnStateRestored();
  return kResultOk;
}

// --- Processing.

tresult PLUGIN_API IPluginVST3::canProcessSampleSize(int32 symbolicSampleSize) {
  return CanProcessSampleSize(symbolicSampleSize);
}

tresult PLUGIN_API IPluginVST3::setupProcessing(ProcessSetup& setup) {
  const tresult result = SetupProcessing(setup);
  // The SDK's copy is updated only when the framework accepted the set-up.
  if (result == kResultOk) processSetup = setup;
  return result;
}

tresult PLUGIN_API IPluginVST3::setProcessing(TBool state) { return SetProcessing(state != 0); }

tresult PLUGIN_API IPluginVST3::process(ProcessData& data) { return Process(data); }

uint32 PLUGIN_API IPluginVST3::getLatencySamples() { return static_cast<uint32>(LatencySamples()); }

uint32 PLUGIN_API IPluginVST3::getTailSamples() {
  const int32_t tail = TailLength();
  // Only the endless mark is translated; every other length is cast as it stands.
  return tail == kEndlessTail ? kInfiniteTailSamples : static_cast<uint32>(tail);
}

void IPluginVST3::OnHostParamChange(int32_t index, int32_t sampleOffset) noexcept {
  OnParamChange(index, ParamChangeOrigin::Host, sampleOffset);
}

void IPluginVST3::SetLatencySamples(int32_t samples) noexcept {
  // The flag is stored with release order, and the exchange in DeliverDeferredHostNotifications
  // clears it, so several changes before one tick still lead to a single restart.
  IPluginProcessor::SetLatencySamples(samples);
  // Inside a process call the host's handler must not be called, whichever thread runs it.
  if (platform::CurrentThreadId() == uiThread_ && !IsInProcessCallOnThisThread())
    RestartForLatency();
  else
    latencyRestartPending_.store(true, std::memory_order_release);
}

void IPluginVST3::DeliverDeferredHostNotifications() {
  if (latencyRestartPending_.exchange(false, std::memory_order_acq_rel)) RestartForLatency();
}

void IPluginVST3::RestartForLatency() {
  // With no component handler yet, the restart is dropped.
  if (componentHandler != nullptr) componentHandler->restartComponent(kLatencyChanged);
}

// --- Parameters.

tresult PLUGIN_API IPluginVST3::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
  if (paramIndex < 0 || paramIndex >= getParameterCount()) return kResultFalse;
  return SingleComponentEffect::getParameterInfo(paramIndex, info);
}

tresult PLUGIN_API IPluginVST3::getParamStringByValue(ParamID id, ParamValue value, String128 string) {
  if (string == nullptr) return kInvalidArgument;
  return SingleComponentEffect::getParamStringByValue(id, value, string);
}

tresult PLUGIN_API IPluginVST3::getParamValueByString(ParamID id, TChar* string, ParamValue& value) {
  if (string == nullptr) return kInvalidArgument;
  return SingleComponentEffect::getParamValueByString(id, string, value);
}

tresult PLUGIN_API IPluginVST3::setParamNormalized(ParamID id, ParamValue value) {
  Parameter* object = parameters.getParameter(id);
  if (object == nullptr) return kResultFalse;
  // The id is looked up first, so an unknown id gives kResultFalse even when the value is NaN.
  if (std::isnan(value)) return kInvalidArgument;
  object->setNormalized(value);
  // Ids below kBypassParamId are taken as the plug-in's parameter indices; GetParam may still find
  // no parameter there.
  if (id < kBypassParamId) {
    if (IParam* param = GetParam(static_cast<int32_t>(id))) {
      const auto index = static_cast<int32_t>(id);
      // The value is read back from the object, which limits it to 0..1, so a host value of 1.3
      // reaches the IParam as 1.0.
      param->SetNormalised(object->getNormalized());
      OnUIParamChanged(index, ParamChangeOrigin::Host);
      SendParamValueToUI(index, object->getNormalized(), true);
    }
  }
  return kResultOk;
}

void IPluginVST3::BeginParamGestureToHost(int32_t paramIdx) { beginEdit(static_cast<ParamID>(paramIdx)); }

void IPluginVST3::EndParamGestureToHost(int32_t paramIdx) { endEdit(static_cast<ParamID>(paramIdx)); }

void IPluginVST3::SendParamValueToHost(int32_t paramIdx, double normalised) {
  performEdit(static_cast<ParamID>(paramIdx), normalised);
}

void IPluginVST3::MirrorParamValueToHost(int32_t paramIdx, double normalised) {
  // An index with no parameter object is ignored.
  if (Parameter* object = parameters.getParameter(static_cast<ParamID>(paramIdx))) object->setNormalized(normalised);
}

void IPluginVST3::SetParamValueFromUI(int32_t paramIdx, double normalised) {
  if (Parameter* object = parameters.getParameter(static_cast<ParamID>(paramIdx)))
    object->setNormalized(LimitNormalised(normalised));
  IPluginAPIBase::SetParamValueFromUI(paramIdx, normalised);
}

// --- Units, programs, MIDI mapping, channel context.

tresult PLUGIN_API IPluginVST3::getUnitInfo(int32 unitIndex, UnitInfo& info) {
  if (unitIndex < 0 || unitIndex >= getUnitCount()) return kResultFalse;
  return SingleComponentEffect::getUnitInfo(unitIndex, info);
}

tresult PLUGIN_API IPluginVST3::getProgramName(ProgramListID listId, int32 programIndex, String128 name) {
  if (name == nullptr) return kInvalidArgument;
  // Only the one program list is answered; any other id or an index out of range gives
  // kResultFalse.
  if (listId != kProgramListId || programIndex < 0 || programIndex >= PresetCount()) return kResultFalse;
  WidenBytes(name, 128, PresetNameAt(programIndex));
  return kResultOk;
}

tresult PLUGIN_API IPluginVST3::getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                            CtrlNumber midiControllerNumber, ParamID& id) {
  uint32_t mapped = 0;
  // id is left untouched when no controller is mapped.
  if (!MidiControllerParamId(busIndex, channel, midiControllerNumber, mapped)) return kResultFalse;
  id = mapped;
  return kResultOk;
}

tresult PLUGIN_API IPluginVST3::setChannelContextInfos(IAttributeList* list) {
  // The attribute list's contents are not read.
  return list == nullptr ? kResultFalse : kResultOk;
}

// --- Editor.

bool IPluginVST3::OffersEditorView() const noexcept {
  return HasEditor() && (platform::kViewWithoutBrowserLoader || webview::CurrentBrowserRuntime().LoaderFound());
}

IPlugView* PLUGIN_API IPluginVST3::createView(FIDString name) {
  // Each call makes a new view. currentView_ follows the latest view, and ForgetView clears it
  // only for that same view.
  if (!OffersEditorView() || name == nullptr || std::strcmp(name, ViewType::kEditor) != 0) return nullptr;
  auto* view = new IPluginVST3View(*this);
  currentView_ = view;
  return view;
}

void IPluginVST3::ForgetView(const IPluginVST3View* view) noexcept {
  if (currentView_ == view) currentView_ = nullptr;
}

bool IPluginVST3::ResizeHostView(int32_t width, int32_t height, bool) {
  // Without an editor, nothing is changed and the call still reports success.
  if (!HasEditor()) return true;
  // The frame is asked to resize only when the size differs and a view is open; the editor size is
  // recorded in every case.
  if ((width != EditorWidth() || height != EditorHeight()) && currentView_ != nullptr)
    currentView_->AskFrameToResize(width, height);
  SetEditorSize(width, height);
  return true;
}

// --- Interfaces.

tresult PLUGIN_API IPluginVST3::queryInterface(const TUID iid, void** obj) {
  // IMidiMapping and IInfoListener are answered here; every other interface goes to the SDK.
  QUERY_INTERFACE(iid, obj, IMidiMapping::iid, IMidiMapping)
  QUERY_INTERFACE(iid, obj, ChannelContext::IInfoListener::iid, ChannelContext::IInfoListener)
  return SingleComponentEffect::queryInterface(iid, obj);
}

}  // namespace plugkit
