/*
 * NoShares reports success for every add, check and delete, but reports any share name as not
 * found on lookup. NoFileAcl gives the same fixed ACL for any path and reports success for every
 * write, storing nothing.
 */
#pragma once
// Share and ACL facilities for the share tools' fuzz targets: they accept every call and touch
// nothing, so that arbitrary arguments can never change a real share or file.

#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file_acl.h"
#include "platform/shares.h"

namespace fuzz {

class NoShares final : public platform::Shares {
 public:
  long Add(const platform::ShareInfo&, std::string*) override {
    return platform::share_result::kSuccess;
  }
  long CheckAdd(const platform::ShareInfo&, std::string*) override {
    return platform::share_result::kSuccess;
  }
  long Delete(std::string_view, std::string*) override { return platform::share_result::kSuccess; }
  long GetInfo(std::string_view, platform::ShareInfo&, std::string*) override {
    return platform::share_result::kNetNameNotFound;
  }
};

class NoFileAcl final : public platform::FileAcl {
 public:
  long Read(const std::string&, platform::FileAcls& acls, std::string*) override {
    // The fixed ACL gives the owner full access, the group read access and others none, with the
    // same entries on each call.
    acls = {true,
            {{platform::AclTag::UserObj, 0, platform::kAclAll},
             {platform::AclTag::GroupObj, 0, platform::kAclRead},
             {platform::AclTag::Other, 0, 0}},
            {}};
    return platform::acl_result::kSuccess;
  }
  long Write(const std::string&, const platform::FileAcls&, std::string*) override {
    return platform::acl_result::kSuccess;
  }
  long UpdateBelow(const std::string&,
                   const std::function<platform::FileAcls(const platform::FileAcls&)>& change,
                   std::string*, platform::FileAclBackup*) override {
    // Builds the fixed ACL, marks it as a file and runs the caller's change on it once, so that
    // change code still runs. Its result is dropped and the backup is left untouched.
    platform::FileAcls file;
    Read({}, file, nullptr);
    file.isFolder = false;
    change(file);
    return platform::acl_result::kSuccess;
  }
};

}  // namespace fuzz
