#include "libsentry/libsentry.h"

#include <cstring>
#include <memory>

#include "libsentry/ini_profile.h"
#include "platform/export.h"
#include "platform/registry.h"
#include "platform/system_info.h"

namespace libsentry {
namespace {

// The library's only state: the entries read at load, owned here (and freed at unload even when
// a caller took them out of the list); `view_` is the list handed out by GetIniList.
class EntryList {
 public:
  EntryList() {
    const platform::FileRegistry registry = platform::Registry::FromEnvironment();
    const std::string current = platform::CurrentDirectory();
    const SentryEnvironment env{registry, current + "/Libsentry.ini", current,
                                platform::WindowsFolder(), platform::SystemFolder()};
    Append<CComIniAccessDLL>(env, "DLL");
    Append<CComIniAccessEXE>(env, "EXE");
    Append<CComIniAccessOCX>(env, "OCX");
  }
  EntryList(const EntryList&) = delete;
  EntryList& operator=(const EntryList&) = delete;

  std::vector<CComIniAccess*>& View() { return view_; }

  // The rule of the three queries; nullptr when no entry matches.
  const CComIniAccess* Find(const char* guid) {
    if (guid == nullptr) return nullptr;
    if (remembered_ != nullptr && std::strcmp(remembered_->GetClsid(), guid) == 0) {
      return remembered_;
    }
    // The list as the caller sees it (GetIniList hands it out for changing).
    for (const CComIniAccess* entry : view_) {
      const char* clsid = entry != nullptr ? entry->GetClsid() : nullptr;
      if (clsid != nullptr && std::strcmp(clsid, guid) == 0) {
        remembered_ = entry;
        return remembered_;
      }
    }
    return nullptr;
  }

 private:
  template <typename Entry>
  void Append(const SentryEnvironment& env, const char* section) {
    const long count = ReadProfileInt(env.iniPath, section, "Count", -1);
    for (long i = 1; i <= count; ++i) {
      owned_.push_back(std::make_unique<Entry>(env, static_cast<int>(i)));
      view_.push_back(owned_.back().get());
    }
  }

  std::vector<std::unique_ptr<CComIniAccess>> owned_;
  std::vector<CComIniAccess*> view_;
  // Only entries with a GUID are ever remembered.
  const CComIniAccess* remembered_ = nullptr;
};

// Built when the library is loaded, destroyed when it is unloaded.
EntryList entries;

int Answer(const char* guid, std::int32_t (CComIniAccess::*flag)() const) {
  const CComIniAccess* entry = entries.Find(guid);
  return entry != nullptr ? (entry->*flag)() : 0;
}

}  // namespace
}  // namespace libsentry

KALIVO_EXPORT std::vector<CComIniAccess*>& GetIniList() { return libsentry::entries.View(); }

KALIVO_EXPORT int IsRegistered(const char* guid) {
  return libsentry::Answer(guid, &CComIniAccess::Registered);
}

KALIVO_EXPORT int IsVersionOK(const char* guid, const char*) {
  return libsentry::Answer(guid, &CComIniAccess::VersionOK);
}

KALIVO_EXPORT int IsRegisteredFileExists(const char* guid) {
  return libsentry::Answer(guid, &CComIniAccess::RegisteredFileExists);
}
