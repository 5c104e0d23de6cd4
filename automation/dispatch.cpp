/*
 * Implements the server side of late binding. InterfaceInfo looks members up by name and by DISPID
 * with kind, and DispatchBase answers QueryInterface, reference counting, GetIDsOfNames and Invoke
 * from that description. Invoke checks the argument count and converts each argument to its
 * parameter type. It then calls the derived class's Call, writes by-reference arguments back,
 * wraps the result with ToAutomation, and turns a thrown AppError into DISP_E_EXCEPTION. Each
 * DispatchBase counts itself in this module's live-object counter, which ModuleCanUnload reads
 * together with the lock counter.
 */
#include "automation/dispatch.h"

#include <strings.h>

#include <memory>

#include "automation/dictionary_dispatch.h"
#include "runtime/dictionary.h"

namespace automation {
namespace {

std::atomic<long> g_liveObjects{0};
std::atomic<long> g_locks{0};

bool SameName(const std::string& a, const std::string& b) {
  // Comparing sizes first keeps a prefix such as "Su" from matching "Sum"; strncasecmp then
  // ignores case.
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// A member asked for as a method or a property get matches either, as late binding calls
// "obj.Name" without knowing which it is; a put matches only a put.
bool KindMatches(InvokeKind memberKind, std::uint16_t asked) {
  // Example: a get member (2) asked as a method (1) shares no bit, but both lie in the get-or-call
  // set, so it matches; a put (4) never matches a get or method member.
  if (asked & memberKind) return true;
  const std::uint16_t getOrCall = kInvokeMethod | kInvokePropertyGet;
  return (memberKind & getOrCall) && (asked & getOrCall);
}

}  // namespace

const MemberInfo* InterfaceInfo::Find(DispId id, std::uint16_t kind) const {
  // An exact kind first, so that a property get and a method sharing an id stay apart.
  for (const MemberInfo& m : members) {
    if (m.id == id && (m.kind & kind)) return &m;
  }
  for (const MemberInfo& m : members) {
    if (m.id == id && KindMatches(m.kind, kind)) return &m;
  }
  return nullptr;
}

DispId InterfaceInfo::IdOf(const std::string& name) const {
  for (const MemberInfo& m : members) {
    if (SameName(m.name, name)) return m.id;
  }
  return kDispIdUnknown;
}

void ObjectCreated() { ++g_liveObjects; }
void ObjectDestroyed() { --g_liveObjects; }
void LockModule(bool lock) {
  if (lock) {
    ++g_locks;
  } else {
    --g_locks;
  }
}
HRESULT ModuleCanUnload() { return g_liveObjects == 0 && g_locks == 0 ? S_OK : S_FALSE; }

runtime::Variant ConvertArgument(const runtime::Variant& value, ParamType type) {
  switch (type) {
    case ParamType::Integer: return runtime::Variant(value.ToInteger());
    case ParamType::Long: return runtime::Variant(value.ToLong());
    case ParamType::String: return runtime::Variant(value.ToString());
    case ParamType::Boolean: return runtime::Variant(value.ToBoolean());
    case ParamType::Object:
      if (value.IsEmpty()) return Nothing();
      return runtime::Variant(value.ToObject());
    case ParamType::Variant: break;
  }
  return value;
}

runtime::Variant ToAutomation(runtime::Variant value) {
  // Non-objects, Nothing and any object that is not a runtime::Dictionary (an existing
  // DispatchObject included) pass unchanged, so a result is never wrapped twice.
  if (!value.IsObject() || !value.ToObject()) return value;
  auto dictionary = std::dynamic_pointer_cast<runtime::Dictionary>(value.ToObject());
  if (!dictionary) return value;
  return runtime::Variant(std::shared_ptr<runtime::Object>(std::make_shared<DispatchObject>(
      MakeDispatch<DictionaryDispatch>(std::move(dictionary)), "Dictionary")));
}

DispatchBase::DispatchBase(const InterfaceInfo& info, std::string errorSource)
    : info_(info), errorSource_(std::move(errorSource)) {
  ObjectCreated();
}

DispatchBase::~DispatchBase() { ObjectDestroyed(); }

HRESULT DispatchBase::QueryInterface(const Guid& iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == kIidUnknown || iid == kIidDispatch || iid == info_.iid) {
    AddRef();
    *out = static_cast<IDispatch*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

std::uint32_t DispatchBase::AddRef() { return ++refs_; }

std::uint32_t DispatchBase::Release() {
  const std::uint32_t left = --refs_;
  // The count starts at 1 for the creator, which MakeDispatch adopts. The last Release deletes the
  // object, and the destructor lowers the live-object count.
  if (left == 0) delete this;
  return left;
}

HRESULT DispatchBase::GetIDsOfNames(const std::string& name, DispId& id) {
  id = info_.IdOf(name);
  return id == kDispIdUnknown ? DISP_E_UNKNOWNNAME : S_OK;
}

HRESULT DispatchBase::Invoke(DispId id, std::uint16_t kind, std::vector<runtime::Variant>& args,
                             runtime::Variant* result, ExcepInfo* excep) {
  const MemberInfo* member = info_.Find(id, kind);
  if (!member) return DISP_E_MEMBERNOTFOUND;
  // Counts are checked before any conversion. More arguments than parameters gives
  // DISP_E_BADPARAMCOUNT, and a shorter list is accepted only when every missing parameter is
  // optional.
  if (args.size() > member->params.size()) return DISP_E_BADPARAMCOUNT;
  for (std::size_t i = args.size(); i < member->params.size(); ++i) {
    if (!member->params[i].optional) return DISP_E_PARAMNOTOPTIONAL;
  }
  std::vector<runtime::Variant> converted;
  converted.reserve(member->params.size());
  // By-reference arguments reach the caller also when the member fails, as assignments through
  // a reference do: a member may set its out-parameter to 0 before raising.
  auto writeBack = [&] {
    for (std::size_t i = 0; i < args.size() && i < converted.size(); ++i) {
      if (member->params[i].byRef) args[i] = converted[i];
    }
  };
  try {
    for (std::size_t i = 0; i < member->params.size(); ++i) {
      const ParamInfo& p = member->params[i];
      // A missing optional argument is converted from the integer 0, so it arrives as 0 in the
      // parameter's type.
      converted.push_back(i < args.size() ? ConvertArgument(args[i], p.type)
                                          : ConvertArgument(runtime::Variant(0), p.type));
    }
    runtime::Variant value = Call(*member, converted);
    writeBack();
    if (result) *result = ToAutomation(std::move(value));
    return S_OK;
  } catch (const runtime::AppError& e) {
    // The list is complete only when the error came from Call itself. A conversion error leaves
    // the caller's arguments as they were passed.
    if (converted.size() == member->params.size()) writeBack();
    if (excep) {
      // E.g. error 23 is encoded as 0x800A0017. Exceptions other than AppError are not caught and
      // leave Invoke as they are.
      excep->scode = AutomationErrorCode(e.number);
      excep->description = e.description;
      excep->source = e.source.empty() ? errorSource_ : e.source;
    }
    return DISP_E_EXCEPTION;
  }
}

}  // namespace automation
