#include "tools/dbgen/dbgen.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(DbgenSchema, CreatesPraxisTable) {
  const auto statements = dbgen::SchemaStatements(35);
  ASSERT_FALSE(statements.empty());
  EXPECT_EQ(statements.front().rfind("CREATE TABLE praxis", 0), 0u);
}

}  // namespace
