#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "dbtools/solvik3/checks/check_base.h"

namespace solvik3 {

// Chain definitions that use services missing from the catalogue or whose links are not
// numbered one after the other, and booked appointment chains whose neighbours are gone.
class clsTestBrokenChains : public CheckBase {
 public:
  std::string Name() const override;
  std::string Description() const override;
  bool UsableForDBVersion(std::int32_t nDBVersion) const override;
  std::int32_t RunTest() override;

 private:
  // Predecessor and successor of a chained appointment, 0 for none.
  struct ChainNeighbours {
    std::int32_t tkvor = 0;
    std::int32_t tknach = 0;
  };
  // Service number as text followed by "#" -> service name.
  using ServiceLookup = std::unordered_map<std::string, std::string>;
  // The numbers of the chained appointments, ascending and each once: a lookup that keeps four
  // bytes per appointment.
  struct ChainLookup {
    std::vector<std::int32_t> numbers;
    bool contains(std::int32_t nr) const {
      return std::binary_search(numbers.begin(), numbers.end(), nr);
    }
  };

  std::int32_t TheTest();    // definitions in kette (database version 40 and below)
  std::int32_t TheTest41();  // definitions in chainlink (above version 40)
  // Booked chains in termine: each chained appointment's predecessor, else successor, is chained.
  std::int32_t TheTestCalendarChains();
  // The report text for appointment `nr` when its chain is broken, else empty.
  std::string pCheckChainIncomplete(std::int32_t nr, const ChainNeighbours& links,
                                    const ChainLookup& chained);
  ServiceLookup ReadServices();
};

}  // namespace solvik3
