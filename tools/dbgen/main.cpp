/*
 * Hands the arguments after the program name and the standard streams to RunCommandLine.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/dbgen/dbgen.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return dbgen::RunCommandLine(args, std::cout, std::cerr);
}
