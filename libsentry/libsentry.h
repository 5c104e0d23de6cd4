#pragma once
// The exports of libLibsentry.so, with C++ linkage: installers bind them by their mangled
// names (_Z10GetIniListv, _Z12IsRegisteredPKc, _Z11IsVersionOKPKcS0_,
// _Z22IsRegisteredFileExistsPKc). The list is built from "Libsentry.ini" in the current
// directory when the library is loaded and freed when it is unloaded; queries only look up.
//
// Lookup: the argument is compared (exactly, case-sensitive) with the GUID of the entry the
// previous successful lookup found; otherwise the list is searched in order for the first entry
// with that GUID, which is then remembered. No entry (or a null argument) answers 0.

#include <vector>

#include "libsentry/ini_entry.h"

using libsentry::CComIniAccess;

std::vector<CComIniAccess*>& GetIniList();
int IsRegistered(const char* guid);
// `unused` is not read.
int IsVersionOK(const char* guid, const char* unused);
int IsRegisteredFileExists(const char* guid);
