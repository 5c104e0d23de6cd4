#pragma once
// The error object every program of the medium throws and catches. It carries what the
// classic runtime's error object carried, so that the error manager can report it in full.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace runtime {

// Base of the application-defined error numbers (hexadecimal 80040000).
inline constexpr std::int32_t kObjectErrorBase = static_cast<std::int32_t>(0x80040000u);

// Classic runtime error numbers that lower layers raise.
inline constexpr std::int32_t kErrInvalidCall = 5;
inline constexpr std::int32_t kErrOverflow = 6;
inline constexpr std::int32_t kErrOutOfMemory = 7;
inline constexpr std::int32_t kErrSubscript = 9;
inline constexpr std::int32_t kErrDivisionByZero = 11;
inline constexpr std::int32_t kErrTypeMismatch = 13;
inline constexpr std::int32_t kErrFileNotFound = 53;
inline constexpr std::int32_t kErrFileAlreadyOpen = 55;
inline constexpr std::int32_t kErrDeviceIO = 57;
inline constexpr std::int32_t kErrDiskFull = 61;
inline constexpr std::int32_t kErrPermissionDenied = 70;
inline constexpr std::int32_t kErrPathFileAccess = 75;
inline constexpr std::int32_t kErrPathNotFound = 76;
inline constexpr std::int32_t kErrObjectNotSet = 91;
inline constexpr std::int32_t kErrInvalidUseOfNull = 94;
inline constexpr std::int32_t kErrKeyExists = 457;
inline constexpr std::int32_t kErrElementNotFound = 32811;

// German description of a classic runtime error number; "Anwendungs- oder objektdefinierter
// Fehler" for numbers without a text of their own.
std::string RuntimeErrorText(std::int32_t number);

class AppError : public std::exception {
 public:
  AppError() = default;
  // A classic runtime error with its German description.
  explicit AppError(std::int32_t number);
  AppError(std::int32_t number, std::string description, std::string source = {});

  const char* what() const noexcept override { return description.c_str(); }

  std::int32_t number = 0;
  std::string description;
  std::string source;
  std::string helpFile;
  std::string helpContext;        // kept as text, as the error manager stores it
  std::int32_t line = 0;          // number of the failing statement where a procedure numbers them
  std::int32_t lastDllError = 0;  // last system error code at the time of the error
};

}  // namespace runtime
