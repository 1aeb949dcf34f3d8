// The tarnwell-host command line: what it takes, and how it refuses what it cannot do.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/command_line.h"

namespace tarnwell::host {
namespace {

// Builds a render command line with the module, input and output already in place, so a case
// varies only the options it appends. The module named does not exist, so a line that parses goes
// on to the load and exits 1, not 2.
std::vector<std::string> RenderWith(std::vector<std::string> options) {
  std::vector<std::string> args = {"render", "Missing.vst3", "in.wav", "out.wav"};
  args.insert(args.end(), options.begin(), options.end());
  return args;
}

// Every refused command line exits 2 with one line that names the refused argument or option
// and why, then the usage, before anything is loaded (the module named does not exist, which
// would exit 1).
TEST(HostTool, RefusedCommandLinesNameWhatAndWhyThenTheUsage) {
  // Each case pairs an argument list with the exact reason line expected before the usage. The
  // empty list is the bare invocation with no command.
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{}, "missing the command (info or render)"},
      {{"play", "Missing.vst3"}, "unknown command play"},
      {{"info"}, "info: missing the module"},
      {{"info", "Missing.vst3", "more"}, "info: unexpected more"},
      {{"render"}, "render: missing the module"},
      {{"render", "Missing.vst3"}, "render: missing the input WAV file"},
      {{"render", "Missing.vst3", "in.wav"}, "render: missing the output WAV file"},
      {RenderWith({"--param", ""}), "--param \"\": expected <id|title>=<text>"},
      {RenderWith({"--param", "="}), "--param \"=\": no parameter id or title before \"=\""},
      {RenderWith({"--param", "=0.5"}), "--param \"=0.5\": no parameter id or title before \"=\""},
      {RenderWith({"--param", "Gain"}), "--param \"Gain\": expected <id|title>=<text>"},
      {RenderWith({"--param", "Gain="}), "--param \"Gain=\": no value after \"=\""},
      {RenderWith({"--param"}), "--param: missing its value"},
      {RenderWith({"--state"}), "--state: missing its value"},
      {RenderWith({"--state", ""}), "--state \"\": names no file"},
      {RenderWith({"--save-state", ""}), "--save-state \"\": names no file"},
      {RenderWith({"--host"}), "--host: missing its value"},
      {RenderWith({"--block", "0"}), "--block \"0\": not a whole number of frames above 0"},
      {RenderWith({"--block", "-64"}), "--block \"-64\": not a whole number of frames above 0"},
      {RenderWith({"--block", "64x"}), "--block \"64x\": not a whole number of frames above 0"},
      {RenderWith({"--block", ""}), "--block \"\": not a whole number of frames above 0"},
      {RenderWith({"--block", "99999999999"}), "--block \"99999999999\": not a whole number of frames above 0"},
      {RenderWith({"--blocks", "64,,32"}), "--blocks \"64,,32\": not whole numbers above 0 separated by commas"},
      {RenderWith({"--blocks", "64,0"}), "--blocks \"64,0\": not whole numbers above 0 separated by commas"},
      {RenderWith({"--start", "soon"}), "--start \"soon\": not a whole number of samples"},
      {RenderWith({"--start", "1.5"}), "--start \"1.5\": not a whole number of samples"},
      {RenderWith({"--rate", "fast"}), "--rate \"fast\": not a number of Hz above 0"},
      {RenderWith({"--rate", "0"}), "--rate \"0\": not a number of Hz above 0"},
      {RenderWith({"--rate", "-48000"}), "--rate \"-48000\": not a number of Hz above 0"},
      {RenderWith({"--rate", "inf"}), "--rate \"inf\": not a number of Hz above 0"},
      {RenderWith({"--rate", "nan"}), "--rate \"nan\": not a number of Hz above 0"},
      {RenderWith({"--nope"}), "unknown option --nope"},
      {RenderWith({"extra.wav"}), "unknown option extra.wav"},
      {RenderWith({"--bypass", "--block"}), "--block: missing its value"},
  };
  // The cases run in order, each with fresh streams. `shown` lists the arguments in brackets so a
  // failing expectation names its case; an empty argument shows as [].
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += " [" + arg + "]";
    std::ostringstream out, err;
    // Exit code, the whole error text and an empty standard output are all checked. A refusal must
    // write nothing to out and nothing to err beyond the reason and the usage.
    EXPECT_EQ(RunHostTool(c.args, out, err), 2) << shown;
    // The text is compared whole: the program-name prefix, the reason line, one newline, then
    // HostToolUsage() exactly as returned.
    EXPECT_EQ(err.str(), "tarnwell-host: " + c.line + "\n" + HostToolUsage()) << shown;
    EXPECT_EQ(out.str(), "") << shown;
  }
}

// Parses a render line that carries every option at once and checks each resulting field. It then
// runs the tool to show that a well-formed line fails only when loading the module.
TEST(HostTool, TakesEveryRenderOptionAndFailsOnlyLaterOnAModuleItCannotLoad) {
  HostCommand command;
  std::string error;
  // clang-format off
  const std::vector<std::string> args = RenderWith({
      "--param", "Gain==0.5",
      "--param", "Bay 1 Effect=Delay",
      "--state", "s",
      "--save-state", "t",
      "--block", "64",
      "--blocks", "64,32",
      "--offline",
      "--start", "-100",
      "--rate", "44100.5",
      "--host", "",
      "--bypass"});
  // clang-format on
  ASSERT_TRUE(ParseHostCommand(args, &command, &error)) << error;
  EXPECT_EQ(command.kind, HostCommand::Kind::Render);
  EXPECT_EQ(command.module, "Missing.vst3");
  EXPECT_EQ(command.input, "in.wav");
  EXPECT_EQ(command.output, "out.wav");
  const RenderOptions& options = command.options;
  // Only the first "=" splits a --param, so "Gain==0.5" gives the title "Gain" and the text
  // "=0.5". A title may hold spaces, and the parameters keep the order they were given in.
  const std::vector<std::pair<std::string, std::string>> parameters = {{"Gain", "=0.5"}, {"Bay 1 Effect", "Delay"}};
  EXPECT_EQ(options.parameters, parameters);
  EXPECT_EQ(options.stateFile, "s");
  EXPECT_EQ(options.saveStateFile, "t");
  // --block and --blocks are both kept: blockSize is 64 and blockSizes is {64, 32}; neither
  // replaces the other.
  EXPECT_EQ(options.blockSize, 64);
  EXPECT_EQ(options.blockSizes, (std::vector<int>{64, 32}));
  EXPECT_TRUE(options.offline);
  // Unlike --block, --start accepts a negative whole number, and -100 is kept as given.
  EXPECT_EQ(options.startSample, -100);
  // --rate accepts a fractional rate. 44100.5 is exact in a double, so the equality test is sound.
  EXPECT_EQ(options.sampleRate, 44100.5);
  // --host accepts an empty value, whereas --state and --save-state refuse "" as naming no file.
  EXPECT_EQ(options.hostName, "");
  EXPECT_TRUE(options.bypass);

  // With no options the render line parses and reaches the load of Missing.vst3, which fails with
  // exit 1.
  std::ostringstream out, err;
  EXPECT_EQ(RunHostTool(RenderWith({}), out, err), 1);
  // rfind at position 0 can match only at the start, so this checks a prefix and leaves the rest
  // of the message free.
  EXPECT_EQ(err.str().rfind("cannot load Missing.vst3: ", 0), 0u) << err.str();
  // info also exits 1 on the missing module. The streams are reused here, so its text is not
  // checked.
  EXPECT_EQ(RunHostTool({"info", "Missing.vst3"}, out, err), 1);
}

}  // namespace
}  // namespace tarnwell::host
