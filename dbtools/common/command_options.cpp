/*
 * Walks a tool's argument words one option at a time. Next gathers the non-option words into
 * FreeWords and splits "--name=value" into name and value. TakeValue may then consume the
 * following word as the value. Every refusal throws an AppError that points the user to --help.
 */
#include "dbtools/common/command_options.h"

#include "runtime/app_error.h"
#include "runtime/command_line.h"

namespace dbtools {

namespace {

bool IsOption(const std::string& word) {
  return word.rfind("--", 0) == 0 || runtime::IsHelpWord(word);
}

}  // namespace

OptionReader::OptionReader(const std::vector<std::string>& args, std::string program)
    : args_(&args), program_(std::move(program)) {}

bool OptionReader::Next() {
  // The first call starts at word 0. Later calls start after the current word, which TakeValue may
  // have moved past a consumed value.
  std::size_t i = started_ ? index_ + 1 : 0;
  started_ = true;
  while (i < args_->size() && !IsOption((*args_)[i])) freeWords_.push_back((*args_)[i++]);
  index_ = i;
  if (i >= args_->size()) return false;
  const std::string& word = (*args_)[i];
  if (runtime::IsHelpWord(word)) {
    name_ = "--help";
    value_.clear();
    hasValue_ = false;
    return true;
  }
  const std::size_t eq = word.find('=');
  hasValue_ = eq != std::string::npos;
  name_ = hasValue_ ? word.substr(0, eq) : word;
  value_ = hasValue_ ? word.substr(eq + 1) : std::string();
  return true;
}

std::string OptionReader::TakeValue() {
  if (hasValue_) return value_;
  // A missing next word, or a next word that is itself an option (as in "--db --fix"), is not
  // taken as a value.
  if (index_ + 1 >= args_->size() || IsOption((*args_)[index_ + 1])) {
    Fail("Die Option " + name_ + " braucht einen Wert.");
  }
  return (*args_)[++index_];
}

void OptionReader::NoValue() const {
  if (hasValue_) Fail("Die Option " + name_ + " nimmt keinen Wert.");
}

void OptionReader::Fail(const std::string& text) const {
  throw runtime::AppError(runtime::kErrInvalidCall, text + " (Hilfe: " + program_ + " --help)",
                          program_ + ".CommandLine");
}

}  // namespace dbtools
