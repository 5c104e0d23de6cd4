#include "platform/file_acl.h"

#include <algorithm>

namespace platform {

namespace {

// Sets `perms` on the owner, owning group, mask and other entries, adding those that are missing,
// and leaves named entries alone. The result is sorted by tag and id, as libacl reports it.
std::vector<AclEntry> GrantToEveryone(std::vector<AclEntry> entries, std::uint8_t perms) {
  for (AclTag tag : {AclTag::UserObj, AclTag::GroupObj, AclTag::Mask, AclTag::Other}) {
    auto it = std::find_if(entries.begin(), entries.end(),
                           [tag](const AclEntry& e) { return e.tag == tag; });
    if (it == entries.end())
      entries.push_back({tag, 0, perms});
    else
      it->perms |= perms;
  }
  std::sort(entries.begin(), entries.end(), [](const AclEntry& a, const AclEntry& b) {
    return a.tag != b.tag ? a.tag < b.tag : a.id < b.id;
  });
  return entries;
}

}  // namespace

FileAcls WithEveryoneFullControl(const FileAcls& acls) {
  FileAcls out = acls;
  std::uint8_t perms = kAclRead | kAclWrite;
  bool anyExecute = std::any_of(acls.access.begin(), acls.access.end(),
                                [](const AclEntry& e) { return (e.perms & kAclExecute) != 0; });
  if (acls.isFolder || anyExecute) perms |= kAclExecute;
  out.access = GrantToEveryone(acls.access, perms);
  if (acls.isFolder)
    out.defaults = GrantToEveryone(acls.defaults.empty() ? out.access : acls.defaults, kAclAll);
  else
    out.defaults.clear();
  return out;
}

}  // namespace platform
