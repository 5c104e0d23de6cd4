#pragma once
// The core of the in-process automation layer: reference-counted interfaces with GUID
// identities, the dispatch interface (late binding by name and DISPID), class factories and the
// result codes, in the manner of COM. Servers are shared libraries loaded into the client's
// process; both sides are built by the same compiler, so interfaces are plain C++ classes with
// virtual functions.
//
// Lifetime: an interface pointer handed out (QueryInterface, CreateInstance, DllGetClassObject)
// carries one reference that its receiver gives back with Release. Ref<T> does that
// automatically. Objects live in the module that created them and are destroyed there.
// Threads: objects are meant for their creator's thread; reference counts are atomic.

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "automation/guid.h"
#include "platform/error_codes.h"
#include "runtime/variant.h"

namespace automation {

using HRESULT = std::int32_t;
using DispId = std::int32_t;

constexpr HRESULT MakeHresult(std::uint32_t value) { return static_cast<HRESULT>(value); }
constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOINTERFACE = MakeHresult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeHresult(0x80004003);
using platform::E_FAIL;
inline constexpr HRESULT E_UNEXPECTED = MakeHresult(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHresult(0x8007000E);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHresult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHresult(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHresult(0x80040154);
inline constexpr HRESULT SELFREG_E_CLASS = MakeHresult(0x80040201);
inline constexpr HRESULT SELFREG_E_TYPELIB = MakeHresult(0x80040200);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHresult(0x80020003);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHresult(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHresult(0x80020006);
inline constexpr HRESULT DISP_E_EXCEPTION = MakeHresult(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = MakeHresult(0x8002000A);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHresult(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = MakeHresult(0x8002000F);

// Automation errors raised by a server with number n (0 to 65535) reach the client as
// 0x800A0000 + n; a negative number (an application error such as 0x80040000 + n) is already a
// result code and passes as it is.
inline constexpr std::uint32_t kAutomationErrorBase = 0x800A0000u;
constexpr HRESULT AutomationErrorCode(std::int32_t number) {
  if (number < 0) return number;
  return MakeHresult(kAutomationErrorBase + static_cast<std::uint32_t>(number & 0xFFFF));
}
// The error number a client sees for a failed result: n for 0x800A0000 + n, else the code.
constexpr std::int32_t ErrorNumberOf(HRESULT hr) {
  const auto code = static_cast<std::uint32_t>(hr);
  if ((code & 0xFFFF0000u) == kAutomationErrorBase) return static_cast<std::int32_t>(code & 0xFFFF);
  return hr;
}

inline constexpr DispId kDispIdUnknown = -1;
inline constexpr DispId kDispIdValue = 0;  // the default member

// How a member is invoked; a client that does not know whether a name is a method or a
// property asks with Method | PropertyGet, as late-bound callers do.
enum InvokeKind : std::uint16_t {
  kInvokeMethod = 1,
  kInvokePropertyGet = 2,
  kInvokePropertyPut = 4,
};

// The error record of a failed Invoke (DISP_E_EXCEPTION).
struct ExcepInfo {
  HRESULT scode = S_OK;
  std::string description;
  std::string source;
};

class IUnknown {
 public:
  // S_OK and one new reference in *out, or E_NOINTERFACE and *out = nullptr.
  virtual HRESULT QueryInterface(const Guid& iid, void** out) = 0;
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;  // objects end through Release only
};

class IDispatch : public IUnknown {
 public:
  // The DISPID of a member name (names ignore case); DISP_E_UNKNOWNNAME and kDispIdUnknown when
  // the interface has no such member.
  virtual HRESULT GetIDsOfNames(const std::string& name, DispId& id) = 0;
  // Calls member `id`. `args` are in call order (first parameter first); a caller may pass fewer
  // than the member has when the rest are optional. Arguments the member takes by reference
  // are written back into `args`. `result` may be null when the caller wants none. A member
  // that fails answers DISP_E_EXCEPTION with its error in *excep (when given); a wrong number of
  // arguments DISP_E_BADPARAMCOUNT / DISP_E_PARAMNOTOPTIONAL; an unknown id or kind
  // DISP_E_MEMBERNOTFOUND.
  virtual HRESULT Invoke(DispId id, std::uint16_t kind, std::vector<runtime::Variant>& args,
                         runtime::Variant* result, ExcepInfo* excep) = 0;

 protected:
  ~IDispatch() = default;
};

class IClassFactory : public IUnknown {
 public:
  // A new object answering `iid`. Aggregation is not supported (outer must be null).
  virtual HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) = 0;
  // Keeps the server loaded while true (counted).
  virtual HRESULT LockServer(bool lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// Holds one reference to an interface. Adopt() takes over a reference handed out by an
// interface call; copying adds one.
template <typename T>
class Ref {
 public:
  Ref() = default;
  static Ref Adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  Ref(const Ref& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Ref() {
    if (p_) p_->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For calls that hand out a reference: `factory->CreateInstance(nullptr, iid, ref.put())`.
  void** put() {
    *this = Ref();
    return reinterpret_cast<void**>(&p_);
  }

 private:
  T* p_ = nullptr;
};

// A dispatch object inside a Variant: how objects (a record Dictionary, an array of keys) cross
// between a server and its clients. TypeName is the name the object's class gives.
class DispatchObject final : public runtime::Object {
 public:
  DispatchObject(Ref<IDispatch> dispatch, std::string typeName)
      : dispatch_(std::move(dispatch)), typeName_(std::move(typeName)) {}
  std::string TypeName() const override { return typeName_; }
  IDispatch& Dispatch() const { return *dispatch_; }
  const Ref<IDispatch>& Get() const { return dispatch_; }

 private:
  Ref<IDispatch> dispatch_;
  std::string typeName_;
};

// A list of values (the result of a Dictionary's Keys and Items), TypeName "Variant()".
class VariantArray final : public runtime::Object {
 public:
  explicit VariantArray(std::vector<runtime::Variant> items) : items_(std::move(items)) {}
  std::string TypeName() const override { return "Variant()"; }
  const std::vector<runtime::Variant>& Items() const { return items_; }

 private:
  std::vector<runtime::Variant> items_;
};

// The object reference "Nothing".
inline runtime::Variant Nothing() { return runtime::Variant(std::shared_ptr<runtime::Object>()); }
inline bool IsNothing(const runtime::Variant& v) { return v.IsObject() && !v.ToObject(); }

}  // namespace automation
