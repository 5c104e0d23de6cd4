// The statement translator on any text: every statement is translated or refused with the
// error of the data layer; the tokens cover the statement without gaps or overlaps.
#include <string>
#include <vector>

#include "db/sql_dialect.h"
#include "fuzz/fuzz_support.h"
#include "runtime/app_error.h"
#include "runtime/variant.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view sql = fuzz::Bytes(data, size);
  using namespace db::sql;

  std::size_t covered = 0;
  for (const Token& token : Tokenize(sql)) {
    if (token.text.data() != sql.data() + covered || token.text.empty()) std::abort();
    covered += token.text.size();
  }
  if (covered != sql.size()) std::abort();

  // Text parameters get the collation, other types not: both kinds once for every "?".
  std::vector<runtime::Variant> params;
  for (char c : sql)
    if (c == '?') params.push_back(params.size() % 2 ? runtime::Variant("x") : runtime::Variant(1));
  for (const std::vector<runtime::Variant>* p :
       {static_cast<decltype(&params)>(nullptr), &params}) {
    try {
      TranslateForSqlite(sql, p);
    } catch (const runtime::AppError&) {}
  }
  if (auto single = AnalyzeSingleTable(sql); single && single->selectListStart > sql.size())
    std::abort();
  StatementVerb(sql);
  HasTrailingStatement(sql);
  double serial = 0;
  ParseDateLiteral(sql, serial);
  ParseIsoDate(sql, serial);
  return 0;
}
