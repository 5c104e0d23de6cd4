#pragma once
// The "--name" options of a database tool's command line, for service partners and scripts.
// Options take their value as the next word or after "=" (--db=FILE); a next word that begins
// with "--" is never taken as a value. "-h" and "/?" are the option "--help". Other words that
// do not begin with "--" are skipped, as the tools always accepted free words; FreeWords() lists
// them. Every refusal is a runtime::AppError number 5 with a German
// text that ends in "(Hilfe: <program> --help)" and the source "<program>.CommandLine".

#include <string>
#include <vector>

namespace dbtools {

class OptionReader {
 public:
  // `args` (the words after the program name) must outlive the reader.
  OptionReader(const std::vector<std::string>& args, std::string program);

  // Moves to the next option; false after the last one.
  bool Next();
  // The option's name without "=value" ("--db"), and the word as written ("--db=x").
  const std::string& Name() const { return name_; }
  const std::string& Word() const { return (*args_)[index_]; }

  // The value after "=" or the next word; refuses a missing value.
  std::string TakeValue();
  // Refuses a value given with "=".
  void NoValue() const;
  // The words skipped so far, in order (all of them once Next() has returned false).
  const std::vector<std::string>& FreeWords() const { return freeWords_; }
  // Refuses the command line with `text`.
  [[noreturn]] void Fail(const std::string& text) const;

 private:
  const std::vector<std::string>* args_;
  std::string program_;
  std::size_t index_ = 0;
  bool started_ = false;
  std::string name_;
  std::string value_;
  bool hasValue_ = false;
  std::vector<std::string> freeWords_;
};

}  // namespace dbtools
