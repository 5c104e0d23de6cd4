#pragma once
// Loading shared libraries and finding their exports: the counterpart of LoadLibrary,
// GetProcAddress and GetModuleFileName for a library.
//
// Contract:
// - A library is loaded with every reference bound at once and its symbols kept out of the
//   global namespace, so that two libraries with the same export names never meet.
// - A path holding '/' names that file; a plain name is looked up on the normal library path.
// - Loading the same library twice gives two handles of one loaded copy; the copy is unloaded
//   when the last handle of a LibraryLifetime::kUntilReleased load goes. A kUntilExit load is
//   never unloaded: for libraries whose objects or threads may outlive the handle.
// - No state of its own; any thread. A Library handle may be used from several threads.

#include <memory>
#include <string>

namespace platform {

class Library {
 public:
  virtual ~Library() = default;
  // The address of the export `name` (its plain C name, or the mangled name of a C++ export),
  // or nullptr when the library has none.
  virtual void* FindExport(const char* name) = 0;
  // The export as a function pointer of type Fn, or nullptr.
  template <class Fn>
  Fn Export(const char* name) {
    return reinterpret_cast<Fn>(FindExport(name));
  }
};

enum class LibraryLifetime { kUntilReleased, kUntilExit };

class Libraries {
 public:
  virtual ~Libraries() = default;
  // The loaded library, or null with the loader's reason in *error (as the system words it).
  virtual std::unique_ptr<Library> Load(const std::string& path, LibraryLifetime lifetime,
                                        std::string* error = nullptr) = 0;
  // The absolute path of the loaded library or program whose code or data holds `address`, or
  // "" when none does.
  virtual std::string ModulePathOf(const void* address) = 0;

  // The Linux implementation (the dynamic loader).
  static Libraries& Default();
};

// Forwards every call to a target; a test derives from it and overrides one call.
class LibrariesWrapper : public Libraries {
 public:
  explicit LibrariesWrapper(Libraries& target) : target_(target) {}
  std::unique_ptr<Library> Load(const std::string& path, LibraryLifetime lifetime,
                                std::string* error = nullptr) override {
    return target_.Load(path, lifetime, error);
  }
  std::string ModulePathOf(const void* address) override { return target_.ModulePathOf(address); }

 protected:
  Libraries& target() const { return target_; }

 private:
  Libraries& target_;
};

}  // namespace platform
