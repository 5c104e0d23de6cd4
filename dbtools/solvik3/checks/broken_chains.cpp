/*
 * Checks chain definitions and booked appointment chains. RunTest picks the definition check by
 * database version. TheTest walks the k1 to k20 columns of kette, TheTest41 checks the services
 * and link positions in chainlink, and both look services up in the map ReadServices builds.
 * TheTestCalendarChains then reads the chained appointments into a sorted number list and asks
 * pCheckChainIncomplete about each one; each part logs its own findings and the larger result code
 * is returned.
 */
#include "dbtools/solvik3/checks/broken_chains.h"

#include <algorithm>
#include <vector>

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/environment.h"
#include "runtime/app_error.h"

namespace solvik3 {
namespace {

// Prefix for listing lines after the first, which are joined into one logged text.
constexpr const char* kListingIndent = "         ";
constexpr int kChainPositions = 20;  // k1 .. k20

}  // namespace

std::string clsTestBrokenChains::Name() const {
  return "Unvollständige Kettendefinitionen/Terminketten";
}

std::string clsTestBrokenChains::Description() const {
  return "Testet, ob Kettenleistungen Löcher durch "
         "gelöschte Leistungen enthalten und sucht nach gebrochenen Terminketten im Kalender";
}

bool clsTestBrokenChains::UsableForDBVersion(std::int32_t nDBVersion) const {
  return IsAppointmentSchemaVersion(nDBVersion);
}

std::int32_t clsTestBrokenChains::RunTest() {
  // A failing definition check ends the whole test before the booked chains are looked at.
  const std::int32_t definitions = env_->nDBVersion > 40 ? TheTest41() : TheTest();
  const std::int32_t booked = TheTestCalendarChains();
  return std::max(definitions, booked);
}

clsTestBrokenChains::ServiceLookup clsTestBrokenChains::ReadServices() {
  ServiceLookup services;
  auto rs = env_->cn->OpenRecordset("SELECT leistungsnr,leistungsname FROM leistung");
  for (const db::Recordset& row : Rows(rs)) {
    // A NULL number or name cannot be looked up and is an error (94), as is a repeated number.
    std::string key = row["leistungsnr"].ToString() + "#";
    // emplace leaves an existing entry in place and returns false, which turns a repeated service
    // number into kErrKeyExists.
    if (!services.emplace(std::move(key), row["leistungsname"].ToString()).second) {
      throw runtime::AppError(runtime::kErrKeyExists);
    }
  }
  return services;
}

std::int32_t clsTestBrokenChains::TheTest() {
  try {
    const ServiceLookup services = ReadServices();
    std::vector<std::string> serviceListing;
    std::int32_t brokenRows = 0;

    auto rs = env_->cn->OpenRecordset("SELECT * FROM kette");
    for (const db::Recordset& row : Rows(rs)) {
      bool broken = false;
      // Positions are read in order up to the first 0 or NULL; positions after it are never looked
      // at, even if they hold services.
      for (int k = 1; k <= kChainPositions; ++k) {
        const std::string service =
            StringTools::NzValue(row["k" + std::to_string(k)], runtime::Variant(0)).ToString();
        if (service == "0") break;  // the first 0 ends the chain
        if (!services.contains(service + "#")) {
          serviceListing.push_back(StringTools::FillPlaceholders(
              "Kettenname='[*]';k[*]=[*]",
              {StringTools::NzText(row["kettenname"], ""), k, service}));
          // A row counts once however many positions are missing, but each missing position gets
          // its own listing line.
          broken = true;
        }
      }
      if (broken) ++brokenRows;
    }

    std::int32_t result = trOk;
    if (brokenRows > 0) {
      env_->Log(std::to_string(brokenRows) + " gebrochene Kettenleistung(en) entdeckt");
      env_->Indent();
      for (const std::string& entry : serviceListing) env_->Log(entry);
      result = trSevere;
    }
    // The indent is reset on both paths so the next check starts at the left margin.
    env_->IndentZero();
    return result;
  } catch (...) {
    PassOn("clsTestBrokenChains.TheTest");
  }
}

std::int32_t clsTestBrokenChains::TheTest41() {
  try {
    const ServiceLookup services = ReadServices();
    std::int32_t total = 0;
    std::vector<std::string> serviceListing;

    auto rs = env_->cn->OpenRecordset("SELECT fktreatment FROM chainlink GROUP BY fktreatment");
    for (const db::Recordset& row : Rows(rs)) {
      // GROUP BY makes each service used by a link tested once; 0 is not a service and is skipped.
      const std::string service = StringTools::NzText(row["fktreatment"], "");
      if (service != "0" && !services.contains(service + "#")) {
        ++total;
        serviceListing.push_back(
            StringTools::FillPlaceholders("fktreatment=[*]", {runtime::Variant(service)}));
      }
    }

    // Links come sorted by chain and position; a chain is the run of rows with one fkChain.
    std::string chainListing;
    std::string chainId;
    std::int32_t outOfSequence = 0;
    std::int32_t prevPosition = 0;
    bool inChain = false;
    // Adds one finding for the chain just read if it has gaps, so total counts bad services and
    // bad chains together.
    auto closeChain = [&] {
      if (!inChain || outOfSequence == 0) return;
      ++total;
      if (!chainListing.empty()) chainListing += kListingIndent;
      chainListing +=
          StringTools::FillPlaceholders("Die Ketten-ID='[*]' hat [*] fehlende Verknüpfung(en).",
                                        {runtime::Variant(chainId), outOfSequence});
      chainListing += kLineBreak;
    };
    rs = env_->cn->OpenForwardOnly("SELECT * FROM chainlink ORDER BY fkchain, LinkPosition ASC");
    for (const db::Recordset& row : Rows(rs)) {
      const std::string id = StringTools::NzValue(row["fkChain"], runtime::Variant(0)).ToString();
      const std::int32_t position =
          StringTools::NzValue(row["LinkPosition"], runtime::Variant(0)).ToLong();
      // A new chain starts at the first row or when fkChain changes; a NULL fkChain reads as chain
      // "0".
      const bool first = !inChain || id != chainId;
      if (first) {
        closeChain();
        chainId = id;
        outOfSequence = 0;
        inChain = true;
      }
      // The first link only has to be positive; each later one must follow the previous one by
      // exactly 1. For example positions 1,2,4,5 give one count, at 4, and 1,3,5 give two.
      if (position <= 0 || (!first && position != prevPosition + 1)) ++outOfSequence;
      prevPosition = position;
    }
    // The last chain has no following row to close it.
    closeChain();

    std::int32_t result = trOk;
    if (total > 0) {
      env_->IndentZero();
      env_->Log(std::to_string(total) + " unvollständige Kettendefinition(en) entdeckt");
      // The chain lines go out as one text, then a blank line, then the indented service lines.
      env_->Log(chainListing);
      env_->Log("");
      env_->Indent();
      for (const std::string& entry : serviceListing) env_->Log(entry);
      result = trSevere;
    }
    env_->IndentZero();
    return result;
  } catch (...) {
    PassOn("clsTestBrokenChains.TheTest41");
  }
}

std::int32_t clsTestBrokenChains::TheTestCalendarChains() {
  try {
    // Every chained appointment once, in ascending number, and a lookup by number so that each
    // existence test is one lookup.
    std::vector<std::pair<std::int32_t, ChainNeighbours>> ordered;
    ChainLookup chained;
    bool ascending = true;  // the numbers come strictly ascending, each once
    // Read forward: the lookup is all the check keeps of the rows. The file database sorts the
    // chained appointments it finds in storage order instead of walking the number index and
    // fetching every appointment from it; ties come in position order either way.
    auto rs = env_->cn->OpenForwardOnly(
        std::string(
            "SELECT nr,tkvor,tknach FROM termine WHERE (leistungsnr<90000) AND NOT (tknr IS NULL) ") +
        (env_->cn->Target().IsFileDatabase() ? "ORDER BY +nr,_rowid_" : "ORDER BY nr"));
    const runtime::Variant zero(0);
    for (const db::Recordset& row : Rows(rs)) {
      const std::int32_t nr = row["nr"].ToLong();
      const ChainNeighbours links{StringTools::NzValue(row["tkvor"], zero).ToLong(),
                                  StringTools::NzValue(row["tknach"], zero).ToLong()};
      // Checking the read order lets the usual ascending case skip the sort; an equal neighbour is
      // a duplicate at once.
      if (!ordered.empty() && ordered.back().first >= nr) {
        if (ordered.back().first == nr) throw runtime::AppError(runtime::kErrKeyExists);
        ascending = false;
      }
      ordered.emplace_back(nr, links);
    }
    chained.numbers.reserve(ordered.size());
    for (const auto& entry : ordered) chained.numbers.push_back(entry.first);
    // Out of order: sort the numbers and find duplicates as equal neighbours, keeping the lookup's
    // rule that each number appears once.
    if (!ascending) {
      std::sort(chained.numbers.begin(), chained.numbers.end());
      if (std::adjacent_find(chained.numbers.begin(), chained.numbers.end()) !=
          chained.numbers.end())
        throw runtime::AppError(runtime::kErrKeyExists);
    }

    std::int32_t count = 0;
    std::string listing;
    // Appointments are reported in read order, not in the sorted order of the lookup.
    for (const auto& [nr, links] : ordered) {
      const std::string text = pCheckChainIncomplete(nr, links, chained);
      if (text.empty()) continue;
      if (count > 0) listing += kListingIndent;
      listing += text;
      listing += kLineBreak;
      ++count;
    }
    if (count == 0) return trOk;
    env_->Log(std::to_string(count) + " gebrochene Terminketten entdeckt");
    env_->Log(listing);
    // Broken booked chains give trWarning, unlike the trSevere of the definition checks.
    return trWarning;
  } catch (...) {
    PassOn("clsTestBrokenChains.TheTestCalendarChains");
  }
}

std::string clsTestBrokenChains::pCheckChainIncomplete(std::int32_t nr,
                                                       const ChainNeighbours& links,
                                                       const ChainLookup& chained) {
  try {
    // The order matches the three placeholders: predecessor, the appointment, successor.
    const std::vector<runtime::Variant> values{links.tkvor, nr, links.tknach};
    // The successor of an appointment with a predecessor is not examined.
    if (links.tkvor != 0) {
      if (chained.contains(links.tkvor)) return {};
      return StringTools::FillPlaceholders(
          "Chain broken:  Nr [0000000] <== Nr [000000] ==> Nr. [0000000] (Missing predecessor)",
          values);
    }
    if (links.tknach != 0 && !chained.contains(links.tknach)) {
      return StringTools::FillPlaceholders(
          "Chain broken:  Nr [0000000] <== Nr [000000] ==> Nr. [0000000] (Missing successor)",
          values);
    }
    return {};
  } catch (...) {
    PassOn("clsTestBrokenChains.pCheckChainIncomplete");
  }
}

}  // namespace solvik3
