// Check, the collected messages and the table of user messages.

#include "dbtools/common/errmgr.h"

#include <gtest/gtest.h>

#include "dbtools/common/errmgr_test_fixture.h"

namespace {

using namespace errmgr::testing;

// Number 555 has no table entry, so both the lookup and RaiseUserError give the placeholder text,
// and the error number is kObjectErrorBase + 4096 + 555.
TEST_F(ErrMgrTest, UserMessagesComeFromTheTable) {
  EXPECT_EQ(errmgr::UserMessageText(555), "[Resource missing for Error 555]");
  try {
    errmgr::RaiseUserError(555);
  } catch (const AppError& e) {
    EXPECT_EQ(e.description, "[Resource missing for Error 555]");
    EXPECT_EQ(e.number, runtime::kObjectErrorBase + 4096 + 555);
  }
  // Number 101 maps to the table entry 8101.
  EXPECT_NE(errmgr::UserMessageText(101).find("KALIVO_DB"), std::string::npos);
}

class Messages : public errmgr::IMessageProvider {
 public:
  // Only "#db" is translated; any other key comes back unchanged.
  std::string GetMessage(const std::string& key) override {
    return key == "#db" ? "Datenbank %1||fehlt" : key;
  }
};

TEST_F(ErrMgrTest, CheckCollectsOrRaises) {
  errmgr::Check(true, 5, "nie");
  // With two values, "%12" and "%3" point past the end and stay as written; the int32 value 2
  // becomes "2".
  errmgr::Check(false, 0, "erste %1 %2 %12 %3%", {"A", std::int32_t{2}});
  // With no provider set yet, "#db" is collected literally.
  errmgr::Check(false, 0, "#db", {"kalivo"});
  EXPECT_EQ(errmgr::Messages(), "erste A 2 %12 %3%\r\n#db");
  errmgr::MessageProvider(std::make_shared<Messages>());
  errmgr::Messages("");
  // The provider's text gets "||" turned into CRLF and "%1" filled with kalivo.
  errmgr::Check(false, 0, "#db", {"kalivo"});
  EXPECT_EQ(errmgr::Messages(), "Datenbank kalivo\r\nfehlt");
  try {
    // A Null value is shown as "", which leaves two spaces.
    errmgr::Check(false, 1234, "Wert %1 fehlt", {Variant::Null()}, "hilfe.chm", "77");
    FAIL() << "Check with a number must raise";
  } catch (const AppError& e) {
    EXPECT_EQ(e.number, 1234);
    EXPECT_EQ(e.description, "Wert  fehlt");
    EXPECT_EQ(e.source, "shmErrMgr.Check");
    EXPECT_EQ(e.helpFile, "hilfe.chm");
    EXPECT_EQ(e.helpContext, "77");
  }
}

}  // namespace
