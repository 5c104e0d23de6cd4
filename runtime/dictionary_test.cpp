/*
 * Builds a dictionary in binary mode to check insertion order, duplicate and missing keys, the
 * refused late mode switch and reading a missing key. It then builds a second one in text mode.
 */
#include "runtime/dictionary.h"

#include <gtest/gtest.h>

#include "runtime/testing/error_of.h"

namespace runtime {
namespace {

using testing::ErrorOf;

TEST(DictionaryTest, OrderCaseAndErrors) {
  Dictionary d;
  d.Add("b", 2);
  d.Add("a", 1);
  d.Add("B", 3);
  EXPECT_EQ(d.Keys(), (std::vector<std::string>{"b", "a", "B"}));
  EXPECT_EQ(ErrorOf([&] { d.Add("a", 9); }), kErrKeyExists);
  EXPECT_EQ(ErrorOf([&] { d.Remove("x"); }), kErrElementNotFound);
  EXPECT_EQ(ErrorOf([&] { d.SetCompareMode(Dictionary::CompareMode::Text); }), kErrInvalidCall);
  EXPECT_TRUE(d.Item("new").IsEmpty());
  EXPECT_EQ(d.Count(), 4u);
  Dictionary t;
  t.SetCompareMode(Dictionary::CompareMode::Text);
  t.Add("Äpfel", 1);
  // Text mode finds the key even though its German capital is given in the other case.
  EXPECT_TRUE(t.Exists("äPFEL"));
}

}  // namespace
}  // namespace runtime
