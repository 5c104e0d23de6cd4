#pragma once
// Error numbers and the error collection of the data layer. Misuse of the objects raises the
// classic ADO numbers with their German texts; failures of an engine raise OLE DB result codes
// with the engine's own description and the provider's name as source.

#include <cstdint>
#include <string>
#include <vector>

#include "db/ado.h"
#include "platform/error_codes.h"

namespace db {

inline constexpr std::int32_t kErrNoCurrentRecord = 3021;
inline constexpr std::int32_t kErrIllegalOperation = 3219;
inline constexpr std::int32_t kErrFeatureNotAvailable = 3251;
inline constexpr std::int32_t kErrItemNotFound = 3265;
inline constexpr std::int32_t kErrObjectClosed = 3704;
inline constexpr std::int32_t kErrObjectOpen = 3705;
inline constexpr std::int32_t kErrProviderNotFound = 3706;
inline constexpr std::int32_t kErrInvalidConnection = 3709;

// OLE DB result codes (HRESULTs as signed 32-bit numbers).
inline constexpr std::int32_t kErrParamNotOptional = static_cast<std::int32_t>(0x80040E10u);
inline constexpr std::int32_t kErrErrorsInCommand = static_cast<std::int32_t>(0x80040E14u);
inline constexpr std::int32_t kErrDuplicateDataSource = static_cast<std::int32_t>(0x80040E17u);
inline constexpr std::int32_t kErrMultipleStep = static_cast<std::int32_t>(0x80040E21u);
inline constexpr std::int32_t kErrCantFetchBackwards = static_cast<std::int32_t>(0x80040E24u);
inline constexpr std::int32_t kErrIntegrityViolation = static_cast<std::int32_t>(0x80040E2Fu);
inline constexpr std::int32_t kErrNoTable = static_cast<std::int32_t>(0x80040E37u);
inline constexpr std::int32_t kErrRowNotLocated = static_cast<std::int32_t>(0x80040E38u);
inline constexpr std::int32_t kErrAuthFailed = static_cast<std::int32_t>(0x80040E4Du);
inline constexpr std::int32_t kErrNoTransaction = static_cast<std::int32_t>(0x8004D00Eu);

inline constexpr const char* kSourceConnection = "ADODB.Connection";
inline constexpr const char* kSourceRecordset = "ADODB.Recordset";
inline constexpr const char* kSourceField = "ADODB.Field";
inline constexpr const char* kSourceCatalog = "ADOX.Catalog";

// German description of the layer's own error numbers; the runtime's text for others.
std::string LayerErrorText(std::int32_t number);

// The error collection of one connection. Raise replaces its content with the failure and
// throws it as runtime::AppError, so that no failure leaves the layer unreported.
class ErrorSink {
 public:
  void Clear() { errors_.clear(); }
  const std::vector<ErrorInfo>& Errors() const { return errors_; }

  [[noreturn]] void Raise(std::vector<ErrorInfo> infos);
  [[noreturn]] void Raise(ErrorInfo info);
  // One of the layer's own numbers with its German text, plus an optional detail.
  [[noreturn]] void RaiseOwn(std::int32_t number, const std::string& source,
                             const std::string& detail = {});

 private:
  std::vector<ErrorInfo> errors_;
};

}  // namespace db
