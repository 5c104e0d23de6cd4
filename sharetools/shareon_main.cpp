// Shareon: see shareon.h and `Shareon --help`.

#include <iostream>
#include <string>
#include <vector>

#include "platform/file_acl.h"
#include "platform/shares.h"
#include "sharetools/shareon.h"

int main(int argc, char** argv) {
  // Drops argv[0], so RunShareon receives only the path, share name and comment, or --help.
  std::vector<std::string> args(argv + 1, argv + argc);
  // The real ACL and share facilities; the tests hand recording ones to RunShareon instead.
  sharetools::ShareonEnv env{platform::FileAcl::Default(), platform::Shares::Default(), std::cout,
                             std::cerr};
  return sharetools::RunShareon(args, env);
}
