#pragma once
// Looking at POSIX ACLs in tests with libacl itself, independent of the FileAcl facility.

#include <acl/libacl.h>
#include <sys/acl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace platform::testing {

// Long text form of an ACL as the file system holds it ("user::rwx,group::r-x,...", "" when
// there is none, "error: ..." when it cannot be read).
inline std::string AclText(const std::filesystem::path& path, acl_type_t type) {
  std::unique_ptr<std::remove_pointer_t<acl_t>, int (*)(void*)> acl(
      acl_get_file(path.c_str(), type), &acl_free);
  if (!acl) return "error: " + std::string(std::strerror(errno));
  if (acl_entries(acl.get()) == 0) return {};
  std::unique_ptr<char, int (*)(void*)> text(acl_to_any_text(acl.get(), nullptr, ',', 0),
                                             &acl_free);
  return text ? text.get() : "";
}

// False when the file system holding `folder` keeps no ACLs (then ACL tests must skip and say
// so, not pass). Sets an extended ACL on the folder as the probe.
inline bool AclsSupported(const std::filesystem::path& folder) {
  std::unique_ptr<std::remove_pointer_t<acl_t>, int (*)(void*)> probe(
      acl_from_text("u::rwx,g::r-x,m::rwx,o::---"), &acl_free);
  return !(probe && acl_set_file(folder.c_str(), ACL_TYPE_ACCESS, probe.get()) != 0 &&
           errno == ENOTSUP);
}

}  // namespace platform::testing
