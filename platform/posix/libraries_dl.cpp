// Libraries on the dynamic loader (dlopen, dlsym, dladdr).

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include "platform/libraries.h"

namespace platform {

namespace {

// Owns one dlopen handle. Copying is deleted, so only one object ever calls dlclose on a given
// handle.
class DlLibrary : public Library {
 public:
  explicit DlLibrary(void* handle) : handle_(handle) {}
  DlLibrary(const DlLibrary&) = delete;
  DlLibrary& operator=(const DlLibrary&) = delete;
  // dlclose only drops a reference; a library opened with RTLD_NODELETE stays mapped after it.
  ~DlLibrary() override { ::dlclose(handle_); }
  void* FindExport(const char* name) override { return ::dlsym(handle_, name); }

 private:
  void* handle_;
};

class DlLibraries : public Libraries {
 public:
  std::unique_ptr<Library> Load(const std::string& path, LibraryLifetime lifetime,
                                std::string* error) override {
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than at
    // the first call. RTLD_LOCAL keeps the library's symbols out of the lookups of libraries
    // loaded later.
    int flags = RTLD_NOW | RTLD_LOCAL;
    // kUntilExit adds RTLD_NODELETE, so the library stays mapped after the DlLibrary's dlclose.
    if (lifetime == LibraryLifetime::kUntilExit) flags |= RTLD_NODELETE;
    void* handle = ::dlopen(path.c_str(), flags);
    if (handle == nullptr) {
      // dlerror is read right after the failing dlopen, since it reports the most recent loader
      // error.
      const char* why = ::dlerror();
      if (error != nullptr) *error = why != nullptr ? why : "unbekannter Fehler";
      return nullptr;
    }
    return std::make_unique<DlLibrary>(handle);
  }

  std::string ModulePathOf(const void* address) override {
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
    // A library opened by a relative name reports that name.
    char full[PATH_MAX];
    if (::realpath(info.dli_fname, full) != nullptr) return full;
    // Falls back to the name the loader reported when realpath cannot resolve it.
    return info.dli_fname;
  }
};

}  // namespace

// One DlLibraries serves the whole process; the static is built on the first call.
Libraries& Libraries::Default() {
  static DlLibraries libraries;
  return libraries;
}

}  // namespace platform
