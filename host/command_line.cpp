/*
 * Reads the argument list into a HostCommand and runs what it asks for. ParseHostCommand resets
 * the command and dispatches on the first word: info takes one module, while render goes through
 * ReadRender for three positionals and then options. RunHostTool parses the arguments and loads
 * the module, then either prints its info or reads the input WAV, renders it and writes the output
 * WAV. Each failure leaves one line in the error text or stream. Refusals are written through
 * Refuse so each check is a single return.
 */
#include "host/command_line.h"

#include <charconv>
#include <cmath>

#include "host/info.h"
#include "host/module.h"
#include "host/wav_file.h"

namespace tarnwell::host {
namespace {

// Always false, so callers write the check and its refusal as one return.
bool Refuse(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

// The option and its value as the user typed them; quoted so that an empty value shows.
std::string Given(const std::string& option, const std::string& value) { return option + " \"" + value + "\""; }

// Whole text only, in the C locale's form whatever the process locale.
template <typename Number>
bool ReadNumber(const std::string& text, Number* value) {
  const char* end = text.data() + text.size();
  // from_chars takes no leading spaces or '+', so " 512" and "+512" are refused. Out-of-range text
  // gives an error code and is refused too.
  const auto [stop, ec] = std::from_chars(text.data(), end, *value);
  // Whole text only: "512x" stops at the x and is refused, as is the empty string.
  return !text.empty() && ec == std::errc() && stop == end;
}

// Called only when args[0] is "render".
bool ReadRender(const std::vector<std::string>& args, HostCommand* command, std::string* error) {
  if (args.size() < 4) {
    const char* missing[] = {"the module", "the input WAV file", "the output WAV file"};
    // Here args.size() is 1 to 3: {"render", "m.vst3"} has size 2 and names "the input WAV file".
    return Refuse(error, std::string("render: missing ") + missing[args.size() - 1]);
  }
  command->kind = HostCommand::Kind::Render;
  command->module = args[1];
  command->input = args[2];
  command->output = args[3];
  RenderOptions& options = command->options;
  // Options come in any order. A repeated one takes its last value, except --param, which adds
  // each pair.
  for (size_t i = 4; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option == "--bypass") {
      options.bypass = true;
      continue;
    }
    if (option == "--offline") {
      options.offline = true;
      continue;
    }
    const bool takesValue = option == "--param" || option == "--state" || option == "--save-state" ||
                            option == "--block" || option == "--blocks" || option == "--start" || option == "--rate" ||
                            option == "--host";
    // Unknown text is refused before anything is consumed, so a stray value is reported as an
    // unknown option.
    if (!takesValue) return Refuse(error, "unknown option " + option);
    if (i + 1 >= args.size()) return Refuse(error, option + ": missing its value");
    // The pre-increment consumes the value, so the loop resumes after it.
    const std::string& value = args[++i];
    if (option == "--param") {
      // The split is at the first '=': "gain=a=b" gives the id "gain" and the text "a=b".
      const size_t eq = value.find('=');
      if (eq == std::string::npos) return Refuse(error, Given(option, value) + ": expected <id|title>=<text>");
      if (eq == 0) return Refuse(error, Given(option, value) + ": no parameter id or title before \"=\"");
      if (eq + 1 == value.size()) return Refuse(error, Given(option, value) + ": no value after \"=\"");
      // Pairs keep their command-line order.
      options.parameters.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    } else if (option == "--state" || option == "--save-state") {
      if (value.empty()) return Refuse(error, Given(option, value) + ": names no file");
      (option == "--state" ? options.stateFile : options.saveStateFile) = value;
    } else if (option == "--block") {
      // The number is stored before it is checked; a refusal ends the whole parse anyway. "0" and
      // "-5" are refused.
      if (!ReadNumber(value, &options.blockSize) || options.blockSize <= 0)
        return Refuse(error, Given(option, value) + ": not a whole number of frames above 0");
    } else if (option == "--blocks") {
      if (!ParseBlockSizes(value, &options.blockSizes))
        return Refuse(error, Given(option, value) + ": not whole numbers above 0 separated by commas");
    } else if (option == "--start") {
      // A leading '-' is read, so negative project times pass.
      if (!ReadNumber(value, &options.startSample))
        return Refuse(error, Given(option, value) + ": not a whole number of samples");
    } else if (option == "--rate") {
      // from_chars reads "inf" and "nan" as doubles, hence the isfinite test.
      if (!ReadNumber(value, &options.sampleRate) || !std::isfinite(options.sampleRate) || options.sampleRate <= 0)
        return Refuse(error, Given(option, value) + ": not a number of Hz above 0");
    } else {
      // The only option left that takes a value is --host.
      options.hostName = value;
    }
  }
  // Options not given keep RenderOptions' initial values.
  return true;
}

}  // namespace

const char* HostToolUsage() {
  return "usage:\n"
         "  tarnwell-host info <bundle.vst3 | module file>\n"
         "  tarnwell-host render <bundle.vst3 | module file> <in.wav> <out.wav> [options]\n"
         "options for render:\n"
         "  --param <id|title>=<text>   set a parameter from its display text (\"=0.5\": normalised)\n"
         "  --state <file>              load a saved state first\n"
         "  --save-state <file>         write the state after rendering\n"
         "  --block <frames>            block size (default 512)\n"
         "  --blocks <n,n,...>          block sizes taken in turn (the largest is the maximum)\n"
         "  --offline                   set up and render in offline mode, as a bounce\n"
         "  --start <sample>            project time of the first sample (may be negative)\n"
         "  --rate <hz>                 sample rate (default: the input file's)\n"
         "  --host <name>               the host name the plug-in is given\n"
         "  --bypass                    render with the plug-in bypassed\n";
}

bool ParseHostCommand(const std::vector<std::string>& args, HostCommand* command, std::string* error) {
  *command = HostCommand();
  if (args.empty()) return Refuse(error, "missing the command (info or render)");
  if (args[0] == "info") {
    if (args.size() < 2) return Refuse(error, "info: missing the module");
    // info takes exactly one argument after it.
    if (args.size() > 2) return Refuse(error, "info: unexpected " + args[2]);
    command->kind = HostCommand::Kind::Info;
    command->module = args[1];
    return true;
  }
  if (args[0] == "render") return ReadRender(args, command, error);
  return Refuse(error, "unknown command " + args[0]);
}

int RunHostTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  HostCommand command;
  std::string error;
  if (!ParseHostCommand(args, &command, &error)) {
    err << "tarnwell-host: " << error << "\n" << HostToolUsage();
    return 2;
  }
  // The module is loaded before any WAV is read, so info never touches a file.
  Module module;
  if (!module.Load(command.module, &error)) {
    err << "cannot load " << command.module << ": " << error << "\n";
    return 1;
  }
  // Info exits 1 when PrintModuleInfo reports failure.
  if (command.kind == HostCommand::Kind::Info) return PrintModuleInfo(module, out) ? 0 : 1;

  AudioFile input, output;
  if (!ReadWav(command.input, &input, &error)) {
    err << "cannot read " << command.input << ": " << error << "\n";
    return 1;
  }
  if (!Render(module, input, command.options, &output, &error)) {
    err << "render failed: " << error << "\n";
    return 1;
  }
  if (!WriteWav(command.output, output, &error)) {
    err << "cannot write " << command.output << ": " << error << "\n";
    return 1;
  }
  // Only reached once the output file has been written.
  out << "rendered " << output.Frames() << " frames at " << output.sampleRate << " Hz to " << command.output << "\n";
  return 0;
}

}  // namespace tarnwell::host
