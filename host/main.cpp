// tarnwell-host: drives a built VST 3 module as a DAW does.
#include <iostream>
#include <string>
#include <vector>

#include "host/command_line.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argc > 0 ? argv + 1 : argv, argv + argc);
  return tarnwell::host::RunHostTool(args, std::cout, std::cerr);
}
