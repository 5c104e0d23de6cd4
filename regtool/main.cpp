// kalivo-reg: see reg_tool.h.

#include <iostream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "regtool/reg_tool.h"

// Passes the arguments after the program name, the environment's registry and the standard streams
// to RunRegTool, and returns its exit status.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return regtool::RunRegTool(args, platform::Registry::FromEnvironment(), std::cin, std::cout,
                             std::cerr);
}
