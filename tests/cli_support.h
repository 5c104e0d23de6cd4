#pragma once
// Helpers of the end-to-end tests: start a built program from a shell command line in a folder
// of the test, with a given standard input, and read what it wrote.

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/program_run.h"

namespace cli {

namespace fs = std::filesystem;

struct Result {
  int exit = -1;
  std::string out;
  std::string err;
  std::vector<std::string> lines;  // standard output, line by line
};

inline std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Today's authorisation code of Solvik3's maintenance function: day and month, read backwards.
inline std::string TodaysCode() {
  std::time_t now = std::time(nullptr);
  char text[8] = {};
  std::strftime(text, sizeof text, "%d%m", std::localtime(&now));
  std::string code = text;
  std::reverse(code.begin(), code.end());
  return code;
}

// The path in single quotes for the shell.
inline std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

inline std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, sep)) parts.push_back(part);
  return parts;
}

inline int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

// The words of a list of options written as one text, split at blanks.
inline std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Runs the shell command line `command` (variables, quoted paths, the program and its
// arguments, as a person would type it) in `dir` with `input` on standard input, through the one
// test helper of platform/testing. The files in.txt, out.txt, err.txt and rc.txt of `dir` keep
// the input, the output and the exit status for a look after a failed test.
inline Result RunIn(const fs::path& dir, const std::string& command, const std::string& input) {
  std::ofstream(dir / "in.txt") << input;
  const platform::testing::ProgramResult run = platform::testing::RunProgram(
      {"sh", "-c", command}, input, platform::testing::OutputStreams::kApart, dir.string());
  Result r;
  r.exit = run.exit;
  r.out = run.out;
  r.err = run.err;
  r.lines = Split(r.out, '\n');
  std::ofstream(dir / "out.txt") << r.out;
  std::ofstream(dir / "err.txt") << r.err;
  std::ofstream(dir / "rc.txt") << r.exit << '\n';
  return r;
}

}  // namespace cli
