// kalivo-dbgen on an existing output file of any content and any further options: the input is
// the options (separated by NUL bytes), two NUL bytes, then the bytes of the file already at the
// output path. A file that dbgen did not make must survive unchanged; the options are refused
// with exit code 2 or the database is built. The output path and --empty are fixed here, so that
// no input can write elsewhere or ask for millions of rows.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "fuzz/fuzz_support.h"
#include "tools/dbgen/dbgen.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::Bytes(data, size);
  const std::size_t split = bytes.find(std::string_view("\0\0", 2));
  const std::string_view options = bytes.substr(0, split);
  const std::string_view file =
      split == std::string_view::npos ? std::string_view() : bytes.substr(split + 2);

  std::vector<std::string> args;
  for (std::string& word : fuzz::Split(options, '\0', 8))
    if (word.rfind("--out", 0) != 0 && word.rfind("--size", 0) != 0) args.push_back(word);
  const std::string& path = fuzz::WriteTempFile("dbgen", file);
  args.insert(args.end(), {"--out", path, "--empty"});

  std::ostringstream out, err;
  const int code = dbgen::RunCommandLine(args, out, err);
  if (code != 0 && code != 1 && code != 2) std::abort();
  if (code != 0 && ReadAll(path) != file) std::abort();
  std::error_code ec;
  std::filesystem::remove(path + ".tmp", ec);
  return 0;
}
