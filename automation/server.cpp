/*
 * Implements the server side: a per-class factory object handed out by GetClassObject, and
 * registration and unregistration of a ServerInfo under HKEY_CLASSES_ROOT. Registration sends
 * every write through Writer, which stops at the first failure and keeps its message.
 * Unregistration deletes whole key trees and tolerates keys that are already missing. Each factory
 * holds a reference to its ClassInfo, so the ServerInfo must outlive every factory handed out.
 */
#include "automation/server.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/libraries.h"

namespace automation {
namespace {

// Reference-counted factory for one class; the count starts at 1, and ObjectCreated and
// ObjectDestroyed bracket the factory's whole life.
class ClassFactory final : public IClassFactory {
 public:
  explicit ClassFactory(const ClassInfo& info) : info_(info) { ObjectCreated(); }

  HRESULT QueryInterface(const Guid& iid, void** out) override {
    if (!out) return E_POINTER;
    // Only IUnknown and IClassFactory are answered; any other iid clears *out and gives
    // E_NOINTERFACE.
    if (iid == kIidUnknown || iid == kIidClassFactory) {
      AddRef();
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  std::uint32_t AddRef() override { return ++refs_; }
  // The destructor is private, so a factory is freed only when Release brings the count to zero.
  std::uint32_t Release() override {
    const std::uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Aggregation is refused; *out is already null for every failing return.
    if (outer) return CLASS_E_NOAGGREGATION;
    Ref<IDispatch> object = info_.create();
    if (!object) return E_OUTOFMEMORY;
    // The new object reaches the caller only through QueryInterface, which adds the caller's
    // reference; an unsupported iid yields E_NOINTERFACE with *out null.
    return object->QueryInterface(iid, out);
  }
  HRESULT LockServer(bool lock) override {
    LockModule(lock);
    return S_OK;
  }

 private:
  ~ClassFactory() { ObjectDestroyed(); }

  const ClassInfo& info_;
  std::atomic<std::uint32_t> refs_{1};
};

std::string VersionText(const TypeLibInfo& lib) {
  return std::to_string(lib.major) + "." + std::to_string(lib.minor);
}

// Lower-case hex without padding: 0x409 gives "409", and a neutral 0 gives "0".
std::string LcidText(std::uint32_t lcid) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(lcid));
  return buffer;
}

// "/opt/lib/a.so" gives "/opt/lib", a bare name gives ".", and "/a.so" gives an empty string.
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Writes string values and stops at the first failure, keeping its code and message.
class Writer {
 public:
  explicit Writer(const platform::Registry& registry) : registry_(registry) {}

  void Set(const std::string& path, const std::string& name, const std::string& value) {
    // After a failure every further call does nothing, so rc_ and message_ describe the first
    // failing key.
    if (rc_ != platform::ERROR_SUCCESS) return;
    rc_ = registry_.WriteString(platform::HKEY_CLASSES_ROOT, path, name, value);
    if (rc_ != platform::ERROR_SUCCESS) {
      message_ = "Registrierung von HKEY_CLASSES_ROOT\\" + path + " fehlgeschlagen (Fehler " +
                 std::to_string(rc_) + ")";
      const std::string detail = registry_.LastErrorMessage();
      if (!detail.empty()) message_ += ": " + detail;
    }
  }
  // Creates a key without values, for markers such as Programmable.
  void Key(const std::string& path) {
    if (rc_ != platform::ERROR_SUCCESS) return;
    platform::RegistryKey key;
    rc_ = registry_.CreateKey(platform::HKEY_CLASSES_ROOT, path, platform::KEY_WRITE, key);
    if (rc_ != platform::ERROR_SUCCESS) {
      message_ = "Schlüssel HKEY_CLASSES_ROOT\\" + path + " kann nicht angelegt werden (Fehler " +
                 std::to_string(rc_) + ")";
    }
  }
  bool Ok() const { return rc_ == platform::ERROR_SUCCESS; }
  const std::string& Message() const { return message_; }

 private:
  const platform::Registry& registry_;
  long rc_ = platform::ERROR_SUCCESS;
  std::string message_;
};

}  // namespace

HRESULT GetClassObject(const ServerInfo& server, const Guid& clsid, const Guid& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (const ClassInfo& info : server.classes) {
    if (info.clsid == clsid) {
      // Each call builds a new factory whose initial reference is held by the local Ref; the
      // caller gets its own reference through QueryInterface.
      Ref<IClassFactory> factory = Ref<IClassFactory>::Adopt(new ClassFactory(info));
      return factory->QueryInterface(iid, out);
    }
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT RegisterServer(const ServerInfo& server, const std::string& libraryPath,
                       const platform::Registry& registry, std::string* error) {
  const TypeLibInfo& lib = server.typeLib;
  const std::string libid = lib.libid.ToString();
  const std::string version = VersionText(lib);
  Writer w(registry);

  // For libid L and version 1.1, the type library goes under TypeLib\L\1.1, with the library path
  // under the lcid's hex subkey followed by the platform key.
  const std::string libKey = "TypeLib\\" + libid + "\\" + version;
  w.Set(libKey, "", lib.name);
  w.Set(libKey + "\\" + LcidText(lib.lcid) + "\\" + std::string(platform::kTypeLibPlatformKey), "",
        libraryPath);
  w.Set(libKey + "\\FLAGS", "", "0");
  w.Set(libKey + "\\HELPDIR", "", FolderOf(libraryPath));

  // Writer skips writes after a failure, so the loop runs to its end but changes nothing once one
  // write has failed.
  for (const ClassInfo& cls : server.classes) {
    const std::string clsid = cls.clsid.ToString();
    w.Set(cls.progId, "", cls.name);
    w.Set(cls.progId + "\\CLSID", "", clsid);

    const std::string clsKey = "CLSID\\" + clsid;
    w.Set(clsKey, "", cls.progId);
    w.Set(clsKey + "\\InprocServer32", "", libraryPath);
    w.Set(clsKey + "\\InprocServer32", "ThreadingModel", server.threadingModel);
    w.Set(clsKey + "\\ProgID", "", cls.progId);
    w.Set(clsKey + "\\TypeLib", "", libid);
    w.Set(clsKey + "\\VERSION", "", version);
    w.Key(clsKey + "\\Programmable");

    // Classes without a default interface get no Interface key.
    if (cls.defaultInterface) {
      const std::string itfKey = "Interface\\" + cls.defaultInterface->iid.ToString();
      w.Set(itfKey, "", cls.defaultInterface->name);
      w.Set(itfKey + "\\ProxyStubClsid32", "", kClsidDispatchProxy.ToString());
      w.Set(itfKey + "\\TypeLib", "", libid);
      w.Set(itfKey + "\\TypeLib", "Version", version);
    }
  }
  if (w.Ok()) return S_OK;
  // *error is set only on failure.
  if (error) *error = w.Message();
  return SELFREG_E_CLASS;
}

HRESULT UnregisterServer(const ServerInfo& server, const platform::Registry& registry,
                         std::string* error) {
  platform::RegistryKey root = registry.Root(platform::HKEY_CLASSES_ROOT);
  std::string failure;
  // A key that is already gone is no failure: unregistering twice succeeds, as it should for
  // installers that run it unconditionally.
  auto remove = [&](const std::string& path) {
    // Only the first real failure is recorded, but deletion goes on for all remaining keys, so as
    // much as possible is removed.
    const long rc = root.DeleteTree(path);
    if (rc != platform::ERROR_SUCCESS && rc != platform::ERROR_FILE_NOT_FOUND && failure.empty()) {
      failure = "HKEY_CLASSES_ROOT\\" + path + " kann nicht gelöscht werden (Fehler " +
                std::to_string(rc) + ")";
    }
  };
  for (const ClassInfo& cls : server.classes) {
    remove(cls.progId);
    remove("CLSID\\" + cls.clsid.ToString());
    if (cls.defaultInterface) remove("Interface\\" + cls.defaultInterface->iid.ToString());
  }
  // Only this version's key is removed. The libid key goes too only if it still opens and has no
  // version subkeys left, so unregistering 1.1 keeps TypeLib\L while 1.0 remains.
  const std::string libKey = "TypeLib\\" + server.typeLib.libid.ToString();
  remove(libKey + "\\" + VersionText(server.typeLib));
  platform::RegistryKey lib;
  std::vector<std::string> versions;
  if (root.OpenKey(libKey, platform::KEY_READ, lib) == platform::ERROR_SUCCESS &&
      lib.SubKeyNames(versions) == platform::ERROR_SUCCESS && versions.empty()) {
    remove(libKey);
  }
  if (failure.empty()) return S_OK;
  if (error) *error = failure;
  return SELFREG_E_CLASS;
}

std::string ModulePathOf(const void* address) {
  return platform::Libraries::Default().ModulePathOf(address);
}

}  // namespace automation
