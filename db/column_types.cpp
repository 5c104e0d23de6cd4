/*
 * Maps the declared SQL type text of a column to the schema type, catalogue type, defined size and
 * value conversion that the layer reports. Known type words are matched first, on the upper-cased
 * first word of the base name. Anything else falls back to SQLite's affinity rules, tested by
 * substring.
 */
#include "db/column_types.h"

#include <string>

#include "db/ado.h"
#include "runtime/text.h"

namespace db::detail {
namespace {

// Schema type and catalogue type are the same here and maxLength stays Null, so the text branches
// set it themselves.
TypeInfo Fixed(int type, std::int64_t size, ValueKind kind) {
  TypeInfo t;
  t.schemaType = t.catalogType = type;
  t.definedSize = size;
  t.kind = kind;
  return t;
}

}  // namespace

TypeInfo TypeFromDeclared(std::string_view declared) {
  std::string up = runtime::ToUpperAscii(declared);
  // Base name: the words before "(", blanks trimmed; the size is the first number inside.
  size_t paren = up.find('(');
  // With no '(' the find gives npos, and the whole text becomes the base.
  std::string base = up.substr(0, paren);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  while (!base.empty() && base.front() == ' ') base.erase(0, 1);
  std::optional<std::int64_t> size;
  if (paren != std::string::npos) {
    std::int64_t n = 0;
    bool any = false;
    for (size_t i = paren + 1; i < up.size() && std::isdigit(static_cast<unsigned char>(up[i]));
         ++i) {
      n = n * 10 + (up[i] - '0');
      any = true;
      // Reading stops once the value passes a billion, so an overlong size cannot overflow.
      if (n > 1'000'000'000) break;
    }
    if (any) size = n;
  }
  std::string first = base.substr(0, base.find(' '));

  // For example 'nvarchar(30)' gives base NVARCHAR and size 30, so schema adWChar, catalogue
  // adVarWChar, length 30 and size 30. TEXT without a size falls through to the affinity branch
  // below.
  if (size && (first == "TEXT" || first == "VARCHAR" || first == "NVARCHAR")) {
    TypeInfo t;
    t.schemaType = adWChar;
    t.maxLength = *size;
    t.catalogType = adVarWChar;
    t.definedSize = *size;
    t.kind = ValueKind::Text;
    return t;
  }
  if (size && (first == "CHAR" || first == "NCHAR" || first == "CHARACTER")) {
    TypeInfo t;
    t.schemaType = adWChar;
    t.maxLength = *size;
    t.catalogType = adWChar;
    t.definedSize = *size;
    t.kind = ValueKind::Text;
    return t;
  }
  // Long text reports a length of 0 rather than Null.
  if (first == "MEMO" || first == "LONGTEXT" || first == "LONGCHAR") {
    TypeInfo t = Fixed(adLongVarWChar, 536870910, ValueKind::Text);
    t.maxLength = 0;
    return t;
  }
  if (first == "BYTE" || first == "TINYINT") return Fixed(adUnsignedTinyInt, 1, ValueKind::Byte);
  if (first == "SHORT" || first == "SMALLINT") return Fixed(adSmallInt, 2, ValueKind::Integer);
  if (first == "LONG" || first == "INT" || first == "INTEGER")
    return Fixed(adInteger, 4, ValueKind::Long);
  if (first == "BIGINT") return Fixed(adBigInt, 8, ValueKind::BigInt);
  if (first == "SINGLE" || first == "REAL") return Fixed(adSingle, 4, ValueKind::Single);
  if (first == "DOUBLE" || first == "FLOAT") return Fixed(adDouble, 8, ValueKind::Double);
  if (first == "CURRENCY" || first == "MONEY") return Fixed(adCurrency, 8, ValueKind::Currency);
  if (first == "DATETIME" || first == "DATE" || first == "TIMESTAMP" || first == "TIME")
    return Fixed(adDate, 8, ValueKind::Date);
  if (first == "YESNO" || first == "BIT" || first == "BOOLEAN" || first == "LOGICAL")
    return Fixed(adBoolean, 2, ValueKind::Boolean);
  if (first == "GUID" || first == "UNIQUEIDENTIFIER") return Fixed(adGUID, 16, ValueKind::Guid);
  // Binary kinds take the declared size when there is one, and 0 otherwise.
  if (first == "BINARY" || first == "VARBINARY" || first == "LONGBINARY" || first == "OLEOBJECT" ||
      first == "IMAGE" || first == "BLOB")
    return Fixed(adBinary, size.value_or(0), ValueKind::Binary);

  // SQLite's affinity rules, in their order.
  if (up.find("INT") != std::string::npos) return Fixed(adInteger, 4, ValueKind::Storage);
  // TEXT with no size, or CLOB, lands here as adWChar with length 0, because the INT test above
  // did not match.
  if (up.find("CHAR") != std::string::npos || up.find("CLOB") != std::string::npos ||
      up.find("TEXT") != std::string::npos) {
    TypeInfo t = Fixed(adWChar, 0, ValueKind::Text);
    t.maxLength = 0;
    return t;
  }
  // An empty base, as for a column declared without a type, becomes binary by storage class;
  // everything else counts as real.
  if (up.find("BLOB") != std::string::npos || base.empty())
    return Fixed(adBinary, 0, ValueKind::Storage);
  return Fixed(adDouble, 8, ValueKind::Storage);
}

}  // namespace db::detail
