#pragma once
// Building blocks for servers: an interface description (members with DISPIDs and parameter
// kinds, the counterpart of a type library entry), a dispatch object base that implements
// IUnknown and IDispatch from that description, and the count of live objects that
// DllCanUnloadNow answers from.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "automation/com.h"
#include "runtime/app_error.h"

namespace automation {

// Parameter and result kinds, as an automation type library names them.
enum class ParamType {
  Integer,  // 16-bit
  Long,     // 32-bit
  String,
  Boolean,
  Variant,  // passed as it comes
  Object,   // an object reference or Nothing
};

struct ParamInfo {
  std::string name;
  ParamType type = ParamType::Variant;
  bool byRef = false;
  bool optional = false;  // a missing optional argument is 0 of its type
};

struct MemberInfo {
  std::string name;
  DispId id = 0;
  InvokeKind kind = kInvokeMethod;
  std::vector<ParamInfo> params;  // for a property put: the value is the last parameter
};

struct InterfaceInfo {
  Guid iid;
  std::string name;  // "_clsVelmora"
  std::vector<MemberInfo> members;

  // The member with this DISPID that answers `kind` (a get also answers a method call without
  // arguments and the other way round, as late binding asks with both); nullptr when none.
  const MemberInfo* Find(DispId id, std::uint16_t kind) const;
  // The DISPID of a name, ignoring case; kDispIdUnknown when none.
  DispId IdOf(const std::string& name) const;
};

// Live objects and server locks of this module (one counter per module, since each server
// library links its own copy of this layer).
void ObjectCreated();
void ObjectDestroyed();
void LockModule(bool lock);
// S_OK when no object is alive and no lock is held, S_FALSE otherwise.
HRESULT ModuleCanUnload();

// Base of dispatch objects. Derived classes give the interface description and implement
// Call; errors are thrown as runtime::AppError and reach the client as DISP_E_EXCEPTION with
// scode 0x800A0000 + number, the description and the source (the error's own source, else the
// one given here).
class DispatchBase : public IDispatch {
 public:
  DispatchBase(const InterfaceInfo& info, std::string errorSource);
  DispatchBase(const DispatchBase&) = delete;
  DispatchBase& operator=(const DispatchBase&) = delete;

  HRESULT QueryInterface(const Guid& iid, void** out) override;
  std::uint32_t AddRef() override;
  std::uint32_t Release() override;
  HRESULT GetIDsOfNames(const std::string& name, DispId& id) override;
  HRESULT Invoke(DispId id, std::uint16_t kind, std::vector<runtime::Variant>& args,
                 runtime::Variant* result, ExcepInfo* excep) override;

  const InterfaceInfo& Info() const { return info_; }

 protected:
  virtual ~DispatchBase();
  // Runs a member. `args` has one entry per parameter, converted to the parameter's kind
  // (missing optional ones as 0); by-reference parameters are written back to the caller after
  // the call, also when it fails. Objects in the result are wrapped by ToAutomation.
  virtual runtime::Variant Call(const MemberInfo& member, std::vector<runtime::Variant>& args) = 0;

 private:
  const InterfaceInfo& info_;
  std::string errorSource_;
  std::atomic<std::uint32_t> refs_{1};
};

// Creates a dispatch object of a derived class with its first reference.
template <typename T, typename... Args>
Ref<IDispatch> MakeDispatch(Args&&... args) {
  return Ref<IDispatch>::Adopt(new T(std::forward<Args>(args)...));
}

// Converts an argument to a parameter kind (errors 13 and 6 as the runtime raises them).
runtime::Variant ConvertArgument(const runtime::Variant& value, ParamType type);

// Wraps objects for the way back to a client: a runtime::Dictionary becomes a dispatch object
// of the scripting runtime's Dictionary interface (sharing the dictionary); other values are
// returned as they are.
runtime::Variant ToAutomation(runtime::Variant value);

}  // namespace automation
