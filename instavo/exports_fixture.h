#pragma once
// libInstavo.so as an installer script uses it: loaded with dlopen and called by its exported
// names only, with private ODBC ini files and the console message boxes. ctest runs every test
// in a process of its own, which sets ODBCSYSINI/ODBCINI before its first ODBC call.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "db/test_files.h"
#include "platform/testing/scoped_env.h"

namespace instavo::testing {

class InstavoLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<platform::testing::TempFolder>("kalivo-db");
    std::ofstream(dir_->File("odbcinst.ini")).flush();
    env_.Set("ODBCSYSINI", dir_->Path().string())
        .Set("ODBCINI", dir_->File("user.ini"))
        .Set("KALIVO_UI", "console")
        .Set("SSH_CONNECTION", std::nullopt);
    // A box with OK only reads its answer; end of input answers OK.
    ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
    library_ = dlopen(INSTAVO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
  }

  template <typename Fn>
  Fn Export(const char* name) {
    void* symbol = dlsym(library_, name);
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<Fn>(symbol);
  }

  // What the message boxes shown during `call` wrote to standard output.
  static std::string Boxes(const std::function<void()>& call) {
    ::testing::internal::CaptureStdout();
    call();
    std::cout.flush();
    return ::testing::internal::GetCapturedStdout();
  }

  std::unique_ptr<platform::testing::TempFolder> dir_;
  platform::testing::ScopedEnv env_;
  void* library_ = nullptr;  // stays loaded: the library keeps its facilities until exit
};

// A version record of the exports with its version numbers set, the rest zero.
template <typename Record>
Record MakeRecord(std::int16_t major, std::int16_t minor, std::int16_t revision) {
  Record record{};
  record.major = major;
  record.minor = minor;
  record.revision = revision;
  return record;
}

}  // namespace instavo::testing
