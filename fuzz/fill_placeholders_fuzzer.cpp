// The message templates of the database tools with values of every type: the template is the
// rest of the input after a few values taken from its front (numbers and dates of any size,
// NaN and infinity included, texts that look like placeholders).
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "dbtools/common/string_tools.h"
#include "runtime/app_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<runtime::Variant> values;
  const int count = in.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < count; ++i) {
    switch (in.ConsumeIntegralInRange(0, 9)) {
      case 0: values.emplace_back(); break;
      case 1: values.push_back(runtime::Variant::Null()); break;
      case 2: values.emplace_back(in.ConsumeBool()); break;
      case 3: values.emplace_back(in.ConsumeIntegral<std::int16_t>()); break;
      case 4: values.emplace_back(in.ConsumeIntegral<std::int32_t>()); break;
      case 5: values.emplace_back(in.ConsumeIntegral<std::int64_t>()); break;
      case 6: values.emplace_back(in.ConsumeFloatingPoint<double>()); break;
      case 7: values.emplace_back(runtime::Currency{in.ConsumeIntegral<std::int64_t>()}); break;
      case 8: values.push_back(runtime::Variant::Date(in.ConsumeFloatingPoint<double>())); break;
      default: values.emplace_back(in.ConsumeRandomLengthString(32)); break;
    }
  }
  const std::string templ = in.ConsumeRemainingBytesAsString();
  try {
    StringTools::FillPlaceholders(templ, values);
  } catch (const runtime::AppError&) {
    // A value that has no text form (a date out of range) is refused, not misprinted.
  }
  return 0;
}
