#pragma once

#include "dbtools/solvik3/checks/check_base.h"

namespace solvik3 {

class clsTestStructure : public CheckBase {
 public:
  // `referenceDbPath` as for ReferenceDbPath (empty = the default place); it decides
  // UsableForDBVersion, which is asked before the check gets its environment.
  explicit clsTestStructure(std::string referenceDbPath);

  std::string Name() const override;
  std::string Description() const override;
  // True when the schema reference holds a description for the version; a missing reference
  // database is an error that reaches the caller.
  bool UsableForDBVersion(std::int32_t nDBVersion) const override;
  std::int32_t RunTest() override;

  // Text and level of a comparison warning; unknown types give an empty text and trError.
  static void WarningText(std::int32_t WarnType, const std::string& sParam1,
                          const std::string& sParam2, const std::string& sParam3, std::string& text,
                          std::int32_t& level);

 private:
  std::string referenceDbPath_;
};

}  // namespace solvik3
