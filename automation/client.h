#pragma once
// The client side: creating an object by ProgID as the scripting languages' CreateObject does
// (HKEY_CLASSES_ROOT\<ProgID>\CLSID -> CLSID\{clsid}\InprocServer32 -> load the library ->
// DllGetClassObject -> class factory), and calling members by name with the errors a client
// sees: a server's automation error n as runtime::AppError n with its description and source,
// an unknown member as 438, a wrong number of arguments as 450, a missing one as 449.
//
// Loaded libraries stay loaded until the process ends (objects and their code may be referred
// to from anywhere in the client).

#include <string>
#include <string_view>
#include <vector>

#include "automation/com.h"
#include "platform/registry.h"
#include "runtime/app_error.h"

namespace automation {

// Raised when an object cannot be created: number 429 with the runtime's text, and the reason
// in German (not registered, library missing, export missing, the factory's failure code).
class CreationError : public runtime::AppError {
 public:
  explicit CreationError(std::string reason);
  std::string reason;
};

Ref<IDispatch> CreateObject(std::string_view progId, const platform::Registry& registry);

// Calls a member by name. `kind` as in IDispatch::Invoke; by-reference arguments come back in
// `args`. Throws runtime::AppError on any failure.
runtime::Variant Invoke(IDispatch& object, std::string_view name, std::uint16_t kind,
                        std::vector<runtime::Variant>& args);
// Method call or property get with arguments by value.
runtime::Variant Call(IDispatch& object, std::string_view name,
                      std::vector<runtime::Variant> args = {});
// Property put.
void Put(IDispatch& object, std::string_view name, runtime::Variant value);

// The dispatch object inside a Variant (error 424 "Objekt erforderlich" when there is none,
// 91 for Nothing).
IDispatch& DispatchOf(const runtime::Variant& value);

}  // namespace automation
