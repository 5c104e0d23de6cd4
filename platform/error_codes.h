#pragma once
// Result codes of the platform facilities: Windows system error codes, so that the programs
// keep the meaning their callers test for. Every facility answers with these.

#include <cstdint>

namespace platform {

// The HRESULT of an unspecified failure, the one definition for every layer that reports it (the
// automation objects, the data layer, the page queries of the browser view, the language file).
inline constexpr std::int32_t E_FAIL = static_cast<std::int32_t>(0x80004005u);

inline constexpr long ERROR_SUCCESS = 0;
inline constexpr long ERROR_FILE_NOT_FOUND = 2;  // file, key or value missing
inline constexpr long ERROR_PATH_NOT_FOUND = 3;  // a folder on the way is missing
inline constexpr long ERROR_ACCESS_DENIED = 5;   // no permission; for the registry also: key
                                                 // not opened for this, hive not writable, or
                                                 // deleting a key that has subkeys
inline constexpr long ERROR_INVALID_HANDLE = 6;  // the key or file is not open
inline constexpr long ERROR_INVALID_DATA = 13;   // a typed read found another type or size
inline constexpr long ERROR_WRITE_PROTECT = 19;  // read-only file system
inline constexpr long ERROR_WRITE_FAULT = 29;    // writing failed for another reason
inline constexpr long ERROR_READ_FAULT = 30;     // reading failed for another reason
inline constexpr long ERROR_FILE_EXISTS = 80;    // creating a new file whose name is taken
inline constexpr long ERROR_INVALID_PARAMETER = 87;
inline constexpr long ERROR_DIR_NOT_EMPTY = 145;  // removing a folder that still has entries
inline constexpr long ERROR_DISK_FULL = 112;      // no space left (or the user's quota used up)
inline constexpr long ERROR_NO_MORE_ITEMS = 259;
inline constexpr long ERROR_BADDB = 1009;               // hive file cannot be parsed
inline constexpr long ERROR_REGISTRY_IO_FAILED = 1016;  // hive file cannot be read or written
inline constexpr long ERROR_KEY_DELETED = 1018;         // the open key was deleted meanwhile

}  // namespace platform
