/*
 * Checks that Parse accepts braced and bare text in either case, puts each group into the right
 * field, formats back in braced upper case, and rejects malformed text.
 */
#include "automation/guid.h"

#include <gtest/gtest.h>

namespace automation {
namespace {

TEST(Guid, ParsesWithAndWithoutBracesAndFormatsUpperCase) {
  const auto a = Guid::Parse("{ecf3495c-7755-11d8-ab0c-00104b651a7d}");
  const auto b = Guid::Parse("ECF3495C-7755-11D8-AB0C-00104B651A7D");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->data1, 0xECF3495Cu);
  EXPECT_EQ(a->data2, 0x7755);
  EXPECT_EQ(a->data4[0], 0xAB);
  EXPECT_EQ(a->data4[7], 0x7D);
  EXPECT_EQ(a->ToString(), "{ECF3495C-7755-11D8-AB0C-00104B651A7D}");
  EXPECT_EQ(kIidDispatch.ToString(), "{00020400-0000-0000-C000-000000000046}");
}

TEST(Guid, RejectsMalformedText) {
  // In order: empty, bare braces, one digit short, dash moved, unclosed brace, non-hex digit, and
  // one character too many inside the braces.
  for (const char* text :
       {"", "{}", "ECF3495C-7755-11D8-AB0C-00104B651A7", "ECF3495C77551-1D8-AB0C-00104B651A7D",
        "{ECF3495C-7755-11D8-AB0C-00104B651A7D", "ECF3495G-7755-11D8-AB0C-00104B651A7D",
        "{ECF3495C-7755-11D8-AB0C-00104B651A7DX}"}) {
    EXPECT_FALSE(Guid::Parse(text)) << text;
  }
}

}  // namespace
}  // namespace automation
