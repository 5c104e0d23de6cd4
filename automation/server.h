#pragma once
// The server side of an in-process automation library: what it serves (type library, classes,
// default interfaces), its class factories, and registration in the registry under
// HKEY_CLASSES_ROOT. A server library describes itself in one ServerInfo and defines its four
// exports with KALIVO_AUTOMATION_SERVER_EXPORTS; its build links it with
// kalivo_automation_server() (CMake) so that only those four names are exported.
//
// Registry entries written for each class (all under HKEY_CLASSES_ROOT):
//   <ProgID>                         @ = class name, CLSID\@ = {clsid}
//   CLSID\{clsid}                    @ = ProgID; InprocServer32\@ = library path,
//                                    InprocServer32\ThreadingModel; ProgID\@; TypeLib\@ = {libid};
//                                    VERSION\@ = "major.minor"; Programmable
//   Interface\{iid}                  @ = interface name; ProxyStubClsid32\@; TypeLib\@ = {libid},
//                                    TypeLib\Version = "major.minor"
//   TypeLib\{libid}\major.minor      @ = library name; <lcid hex>\linux64\@ = library path;
//                                    FLAGS\@ = "0"; HELPDIR\@ = library folder
// Unregistration removes exactly these keys (and TypeLib\{libid} when no other version is left).

#include <cstdint>
#include <string>
#include <vector>

#include "automation/com.h"
#include "automation/dispatch.h"
#include "platform/export.h"
#include "platform/registry.h"

namespace automation {

struct TypeLibInfo {
  Guid libid;
  std::string name;
  int major = 1;
  int minor = 0;
  std::uint32_t lcid = 0x409;
};

struct ClassInfo {
  Guid clsid;
  std::string name;    // "clsVelmora"
  std::string progId;  // "vl2ka.clsVelmora"
  const InterfaceInfo* defaultInterface = nullptr;
  // Creates a new object with its first reference.
  Ref<IDispatch> (*create)() = nullptr;
};

struct ServerInfo {
  TypeLibInfo typeLib;
  std::vector<ClassInfo> classes;
  std::string threadingModel = "Apartment";
};

// DllGetClassObject: the class factory of `clsid` answering `iid`, or
// CLASS_E_CLASSNOTAVAILABLE.
HRESULT GetClassObject(const ServerInfo& server, const Guid& clsid, const Guid& iid, void** out);

// DllRegisterServer / DllUnregisterServer with the library's own path. S_OK, or
// SELFREG_E_CLASS when a registry write fails (the registry's message in *error).
HRESULT RegisterServer(const ServerInfo& server, const std::string& libraryPath,
                       const platform::Registry& registry, std::string* error = nullptr);
HRESULT UnregisterServer(const ServerInfo& server, const platform::Registry& registry,
                         std::string* error = nullptr);

// The path of the shared library (or program) that holds `address`; "" when unknown.
std::string ModulePathOf(const void* address);

}  // namespace automation

// The four exports of a server library, served from `serverInfoFunction()` (a function returning
// const automation::ServerInfo&). Registration uses the registry of the environment.
#define KALIVO_AUTOMATION_SERVER_EXPORTS(serverInfoFunction)                         \
  extern "C" KALIVO_EXPORT automation::HRESULT DllGetClassObject(                    \
      const automation::Guid* clsid, const automation::Guid* iid, void** out) {      \
    if (!clsid || !iid || !out) return automation::E_POINTER;                        \
    return automation::GetClassObject(serverInfoFunction(), *clsid, *iid, out);      \
  }                                                                                  \
  extern "C" KALIVO_EXPORT automation::HRESULT DllCanUnloadNow() {                   \
    return automation::ModuleCanUnload();                                            \
  }                                                                                  \
  extern "C" KALIVO_EXPORT automation::HRESULT DllRegisterServer() {                 \
    return automation::RegisterServer(                                               \
        serverInfoFunction(),                                                        \
        automation::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)), \
        platform::Registry::FromEnvironment());                                      \
  }                                                                                  \
  extern "C" KALIVO_EXPORT automation::HRESULT DllUnregisterServer() {               \
    return automation::UnregisterServer(serverInfoFunction(),                        \
                                        platform::Registry::FromEnvironment());      \
  }
