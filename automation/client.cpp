/*
 * Creates automation objects for a client and calls their members by name, turning every failure
 * into a runtime::AppError. CreateObject follows the registry from ProgID to CLSID to the
 * InprocServer32 library, loads that library through a process-wide cache, and asks its
 * DllGetClassObject for a class factory that makes the IDispatch. Invoke resolves a name to a
 * DISPID, calls the object and maps dispatch result codes to late-bound error numbers; Call and
 * Put are shortcuts to it, and DispatchOf gets the IDispatch out of a Variant first.
 */
#include "automation/client.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "platform/libraries.h"

namespace automation {
namespace {

using GetClassObjectFn = HRESULT (*)(const Guid*, const Guid*, void**);

// Formats a result code as eight upper-case hex digits, e.g. E_NOINTERFACE as "0x80004002"; with
// the terminator that is 11 characters, within the 16-byte buffer.
std::string Hex(HRESULT hr) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(hr));
  return buffer;
}

// Libraries stay loaded for the life of the process (their objects may outlive every caller's
// reference); one handle per path.
platform::Library* LoadServerLibrary(const std::string& path, std::string& error) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<platform::Library>> loaded;
  std::lock_guard lock(mutex);
  // A path seen before returns its cached handle without loading again. A failed load is not
  // stored, so a later call for that path tries again.
  if (auto it = loaded.find(path); it != loaded.end()) return it->second.get();
  std::unique_ptr<platform::Library> library =
      platform::Libraries::Default().Load(path, platform::LibraryLifetime::kUntilExit, &error);
  if (!library) return nullptr;
  return loaded.emplace(path, std::move(library)).first->second.get();
}

std::string ReadDefault(const platform::Registry& registry, const std::string& path) {
  // Reads the key's default (unnamed) value. When ReadString gives nothing the result is an empty
  // string, which callers treat as not registered.
  return registry.ReadString(platform::HKEY_CLASSES_ROOT, path, "").value_or("");
}

}  // namespace

CreationError::CreationError(std::string why) : runtime::AppError(429), reason(std::move(why)) {}

Ref<IDispatch> CreateObject(std::string_view progId, const platform::Registry& registry) {
  const std::string name(progId);
  const std::string clsidText = ReadDefault(registry, name + "\\CLSID");
  if (clsidText.empty()) throw CreationError("Die Klasse " + name + " ist nicht registriert.");
  // The raw text names the registry key below, while the parsed Guid is what DllGetClassObject
  // receives.
  const auto clsid = Guid::Parse(clsidText);
  if (!clsid) {
    throw CreationError("Die Registrierung von " + name + " nennt keine gültige CLSID (\"" +
                        clsidText + "\").");
  }
  const std::string library = ReadDefault(registry, "CLSID\\" + clsidText + "\\InprocServer32");
  if (library.empty()) {
    throw CreationError("Für " + name + " ist keine Bibliothek eingetragen (CLSID\\" + clsidText +
                        "\\InprocServer32).");
  }
  std::string loadError;
  platform::Library* handle = LoadServerLibrary(library, loadError);
  if (!handle) {
    throw CreationError("Die Bibliothek " + library + " kann nicht geladen werden: " + loadError);
  }
  auto getClassObject = handle->Export<GetClassObjectFn>("DllGetClassObject");
  if (!getClassObject) {
    throw CreationError("Die Bibliothek " + library + " exportiert DllGetClassObject nicht.");
  }
  Ref<IClassFactory> factory;
  // put() drops any earlier reference and lets the server store one that the factory releases when
  // this function returns; a success code with a null factory still counts as failure.
  HRESULT hr = getClassObject(&*clsid, &kIidClassFactory, factory.put());
  if (Failed(hr) || !factory) {
    throw CreationError("Die Bibliothek " + library + " liefert keine Klassenfabrik für " +
                        clsidText + " (" + Hex(hr) + ").");
  }
  Ref<IDispatch> object;
  hr = factory->CreateInstance(nullptr, kIidDispatch, object.put());
  if (Failed(hr) || !object) {
    throw CreationError("Das Objekt " + name + " konnte nicht erzeugt werden (" + Hex(hr) + ").");
  }
  return object;
}

runtime::Variant Invoke(IDispatch& object, std::string_view name, std::uint16_t kind,
                        std::vector<runtime::Variant>& args) {
  DispId id = kDispIdUnknown;
  // An unknown name fails here as 438, the same number an unknown DISPID gets from Invoke below.
  if (Failed(object.GetIDsOfNames(std::string(name), id))) throw runtime::AppError(438);
  runtime::Variant result;
  ExcepInfo excep;
  const HRESULT hr = object.Invoke(id, kind, args, &result, &excep);
  if (Succeeded(hr)) return result;
  switch (hr) {
    case DISP_E_EXCEPTION:
      // A server error n arrives as scode 0x800A0000 + n and becomes AppError n again, e.g.
      // 0x800A000B becomes 11; any other scode passes as the full code.
      throw runtime::AppError(ErrorNumberOf(excep.scode), excep.description, excep.source);
    case DISP_E_MEMBERNOTFOUND:
    case DISP_E_UNKNOWNNAME: throw runtime::AppError(438);
    case DISP_E_BADPARAMCOUNT: throw runtime::AppError(450);
    case DISP_E_PARAMNOTOPTIONAL: throw runtime::AppError(449);
    case DISP_E_TYPEMISMATCH: throw runtime::AppError(runtime::kErrTypeMismatch);
    case DISP_E_OVERFLOW: throw runtime::AppError(runtime::kErrOverflow);
    default: throw runtime::AppError(ErrorNumberOf(hr), "Automatisierungsfehler " + Hex(hr), "");
  }
}

runtime::Variant Call(IDispatch& object, std::string_view name,
                      std::vector<runtime::Variant> args) {
  // Asking with method and property get together lets one call cover "obj.Name" whether Name is a
  // method or a readable property.
  return Invoke(object, name, kInvokeMethod | kInvokePropertyGet, args);
}

void Put(IDispatch& object, std::string_view name, runtime::Variant value) {
  std::vector<runtime::Variant> args{std::move(value)};
  Invoke(object, name, kInvokePropertyPut, args);
}

IDispatch& DispatchOf(const runtime::Variant& value) {
  // A non-object gives 424, Nothing gives the object-not-set error, and an object that is not a
  // DispatchObject (such as a VariantArray) gives 424 again.
  if (!value.IsObject()) throw runtime::AppError(424);
  const auto& object = value.ToObject();
  if (!object) throw runtime::AppError(runtime::kErrObjectNotSet);
  const auto* dispatch = dynamic_cast<const DispatchObject*>(object.get());
  if (!dispatch) throw runtime::AppError(424);
  return dispatch->Dispatch();
}

}  // namespace automation
