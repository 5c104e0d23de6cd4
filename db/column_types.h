#pragma once
// What the layer reports for a column of the file database, from its declared type:
// schema rowset DATA_TYPE and CHARACTER_MAXIMUM_LENGTH, catalogue and field type, defined size,
// and how a stored value becomes a Variant.
//   TEXT(n), VARCHAR(n)  130 / n / 202      CHAR(n)            130 / n / 130
//   MEMO, LONGTEXT       203 / 0 / 203      BYTE                17
//   SHORT, SMALLINT        2                LONG, INT, INTEGER   3
//   SINGLE, REAL           4                DOUBLE, FLOAT        5
//   CURRENCY               6                DATETIME, DATE       7
//   YESNO, BIT            11                GUID                72
// Any other declared type by SQLite's affinity: integer 3, real 5, text 130 with length 0,
// blob 128 (numeric affinity counts as real).

#include <cstdint>
#include <optional>
#include <string_view>

namespace db::detail {

// How a cell's stored value is turned into a Variant.
enum class ValueKind : std::uint8_t {
  Storage,  // by SQLite's storage class: computed columns and undeclared types
  Byte,
  Integer,  // 16-bit
  Long,     // 32-bit
  BigInt,
  Single,
  Double,
  Currency,
  Date,
  Boolean,
  Text,
  Guid,
  Binary,
};

struct TypeInfo {
  int schemaType = 0;                     // DATA_TYPE of the column schema rowset
  std::optional<std::int64_t> maxLength;  // CHARACTER_MAXIMUM_LENGTH (Null when not text)
  int catalogType = 0;                    // catalogue and field type
  std::int64_t definedSize = 0;           // field DefinedSize
  ValueKind kind = ValueKind::Storage;
};

TypeInfo TypeFromDeclared(std::string_view declaredType);

}  // namespace db::detail
