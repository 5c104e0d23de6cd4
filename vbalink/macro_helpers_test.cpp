/*
 * Checks CopyCommandLine at the boundaries of the buffer size and checks GetPrinter against a fake
 * spooler. Buffers are pre-filled or pre-set, so the tests can tell whether anything was written.
 */
#include "vbalink/macro_helpers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/printers.h"

namespace vbalink {
namespace {

TEST(CopyCommandLineTest, CopiesOnlyWhenTheTextAndItsNulFit) {
  // 16 bytes, counting the quotes and the blank.
  const std::string line = "prog \"mit blank\"";  // n = 16
  const int n = static_cast<int>(line.size());
  struct Case {
    int size;
    int result;
    bool copied;
  };
  // A size of n is still too small, because the NUL needs one more byte. n + 1 is the smallest
  // size that copies. Zero and negative sizes behave like too small.
  const Case cases[] = {{0, n + 1, false},
                        {-5, n + 1, false},
                        {n, n + 1, false},
                        {n + 1, n, true},
                        {n + 50, n, true}};
  for (const Case& c : cases) {
    char buffer[80];
    // The 'X' fill shows that a refused copy left buffer[0] untouched.
    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(CopyCommandLine(line, buffer, c.size), c.result) << c.size;
    if (c.copied) {
      EXPECT_STREQ(buffer, line.c_str());
    } else {
      EXPECT_EQ(buffer[0], 'X');
    }
  }
  EXPECT_EQ(CopyCommandLine(line, nullptr, 100), 0);
}

// A spooler with a fixed list, or one that cannot be reached.
class FakePrinters : public platform::Printers {
 public:
  // Hands out the list together with the configured result. GetPrinter looks only at the result
  // before it uses the list.
  long Enumerate(std::vector<platform::PrinterInfo>& out) override {
    out = list;
    return result;
  }
  std::vector<platform::PrinterInfo> list;
  long result = platform::kPrintersOk;
};

TEST(GetPrinterTest, CountsCopiesAndReportsFailures) {
  FakePrinters spooler;
  spooler.list = {{"Alpha", "ipp://a/ipp/print"},
                  {"Beta", "file:/dev/null"},
                  {std::string(200, 'n'), std::string(2000, 'p')}};
  char name[kPrinterNameBufferSize];
  char port[kPrinterPortBufferSize];
  EXPECT_EQ(GetPrinter(spooler, 2, name, port), 3);
  EXPECT_STREQ(name, "Beta");
  EXPECT_STREQ(port, "file:/dev/null");
  // Over-long texts are cut to the documented buffer sizes.
  EXPECT_EQ(GetPrinter(spooler, 3, name, port), 3);
  EXPECT_EQ(std::strlen(name), kPrinterNameBufferSize - 1);
  EXPECT_EQ(std::strlen(port), kPrinterPortBufferSize - 1);

  // This marker proves that rejected numbers leave the name buffer unwritten.
  std::strcpy(name, "unberuehrt");
  EXPECT_EQ(GetPrinter(spooler, 0, name, port), kPrinterNone);
  EXPECT_EQ(GetPrinter(spooler, 4, name, port), kPrinterNone);
  EXPECT_STREQ(name, "unberuehrt");
  EXPECT_EQ(GetPrinter(spooler, 1, nullptr, port), kPrinterNullBuffer);
  EXPECT_EQ(GetPrinter(spooler, 1, name, nullptr), kPrinterNullBuffer);

  spooler.list.clear();
  // An empty list is not a failure: number 1 is past the end, so the result is 0.
  EXPECT_EQ(GetPrinter(spooler, 1, name, port), kPrinterNone);
  spooler.result = platform::kPrintersSpoolerUnavailable;
  EXPECT_EQ(GetPrinter(spooler, 1, name, port), kPrinterEnumerationFailed);
  // A null buffer is reported before the spooler is asked.
  EXPECT_EQ(GetPrinter(spooler, 1, nullptr, nullptr), kPrinterNullBuffer);
}

}  // namespace
}  // namespace vbalink
