// The tarnwell-host command line: reading it, and the tool that runs what it asks for.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/render.h"

namespace tarnwell::host {

struct HostCommand {
  enum class Kind { Info, Render };
  Kind kind = Kind::Info;
  std::string module;         // bundle folder or module file
  std::string input, output;  // render: the WAV files
  RenderOptions options;      // render
};

// Reads the arguments after the program name. False with *error, one line that names the
// refused argument or option and why, when they ask for nothing the tool can do.
bool ParseHostCommand(const std::vector<std::string>& args, HostCommand* command, std::string* error);

// What the tool prints after such a line.
const char* HostToolUsage();

// Runs the tool on the arguments after the program name: 0 when done, 1 when the module, a
// file or the plug-in failed, 2 for a refused command line (its line, then the usage, on err).
int RunHostTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tarnwell::host
