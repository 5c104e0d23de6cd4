// An export answers its failure value (and its box, where it has one) for every exception its
// work throws, and passes every result of work that did not throw.

#include "instavo/export_guard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <stdexcept>

#include "platform/testing/fake_dialogs.h"

namespace instavo {
namespace {

platform::FakeDialogs& Recorded() {
  static platform::FakeDialogs dialogs;
  return dialogs;
}
platform::Dialogs& RecordedDialogs() { return Recorded(); }

platform::Dialogs& NoDialogs() { throw std::runtime_error("kein Bildschirm"); }

TEST(ExportGuard, AnExceptionBecomesTheFailureValueWithTheExportsBox) {
  const char* box = "Die ODBC-Datenquelle konnte nicht eingerichtet werden:\n%s";
  struct Case {
    std::function<std::int32_t()> work;
    const char* reason;  // "" = did not throw
  } cases[] = {
      {[]() -> std::int32_t { return 7; }, ""},
      {[]() -> std::int32_t {
         throw std::filesystem::filesystem_error(
             "kein Zugriff", std::filesystem::path("/p"),
             std::make_error_code(std::errc::permission_denied));
       },
       "kein Zugriff"},
      {[]() -> std::int32_t { throw std::bad_alloc(); }, "bad_alloc"},
      {[]() -> std::int32_t { throw 42; }, "unbekannter Fehler"},
  };
  for (const Case& c : cases) {
    Recorded().Clear();
    const std::int32_t result = Guarded(-3, box, RecordedDialogs, c.work);
    const auto& calls = Recorded().calls();
    if (*c.reason == '\0') {
      EXPECT_EQ(result, 7);
      EXPECT_TRUE(calls.empty());
      continue;
    }
    EXPECT_EQ(result, -3) << c.reason;
    ASSERT_EQ(calls.size(), 1u) << c.reason;
    EXPECT_EQ(calls[0].caption, "Vondra.dll");
    EXPECT_EQ(calls[0].text.rfind("Die ODBC-Datenquelle konnte nicht eingerichtet werden:\n", 0),
              0u);
    EXPECT_NE(calls[0].text.find(c.reason), std::string::npos) << calls[0].text;
  }

  // No box where the export has none, and none where no dialogs can be had: the value stays.
  Recorded().Clear();
  EXPECT_EQ(Guarded(31, nullptr, RecordedDialogs, []() -> std::int32_t { throw 1; }), 31);
  EXPECT_TRUE(Recorded().calls().empty());
  EXPECT_EQ(Guarded(0, box, NoDialogs, []() -> std::int32_t { throw 1; }), 0);
}

}  // namespace
}  // namespace instavo
