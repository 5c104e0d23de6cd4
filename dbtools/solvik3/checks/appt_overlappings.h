/*
 * Declares the overlap check: the CheckBase overrides plus a private room-by-room walk used when
 * no server result is taken.
 */
#pragma once

#include "dbtools/solvik3/checks/check_base.h"

namespace solvik3 {

class clsTestApptOverlappings : public CheckBase {
 public:
  std::string Name() const override;
  std::string Description() const override;
  bool UsableForDBVersion(std::int32_t nDBVersion) const override;
  std::int32_t RunTest() override;

 private:
  std::int64_t Walk(std::string& listing);
};

}  // namespace solvik3
