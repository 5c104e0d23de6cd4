#include "dbtools/solvik3/checks/server_queries.h"

#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>

#include "dbtools/solvik3/checks/check_base.h"
#include "runtime/text.h"

namespace solvik3::server {

bool IsPostgres(const db::Connection& cn) {
  return runtime::StartsWithIgnoreCase(cn.Target().dbmsName, "PostgreSQL");
}

std::vector<std::int32_t> RepeatedNumbers(db::Connection& cn, const std::string& table,
                                          const std::string& column) {
  std::vector<std::int32_t> repeated;
  if (!IsPostgres(cn)) {
    // Read once, forward, in ascending order; only the repeated values are kept.
    auto rs = cn.OpenForwardOnly("SELECT " + column + " FROM " + table + " ORDER BY " + column);
    std::optional<std::int32_t> previous;
    for (const db::Recordset& row : Rows(rs)) {
      const std::int32_t value = row[column].ToLong();
      if (previous == value) repeated.push_back(value);
      previous = value;
    }
    return repeated;
  }
  // The server groups them. The Null group comes back too, so that reading it fails as in the
  // walk.
  auto rs = cn.OpenRecordset("SELECT " + column + " AS v, COUNT(*) AS n FROM " + table +
                             " GROUP BY " + column + " HAVING COUNT(*) > 1 OR " + column +
                             " IS NULL ORDER BY " + column);
  for (const db::Recordset& row : Rows(rs)) {
    const std::int32_t value = row["v"].ToLong();
    for (std::int64_t k = row["n"].ToLongLong(); k > 1; --k) repeated.push_back(value);
  }
  return repeated;
}

namespace {

// The walk of the overlap check marks, per day and room, the positions von to bis of each
// appointment with its number where they are still free (a number below 1 marks nothing), and
// reports an appointment when one of its positions is taken, naming the owner of the last taken
// one. The rows come sorted by von, so every earlier appointment starts at or before this one:
// its taken positions from von on are exactly von up to the highest bis of the earlier
// appointments that mark (belegt_bis). The last taken position is then the smaller of bis and
// belegt_bis, and its owner the first earlier marking appointment that reaches it. Ties in
// datum, zimmer and von keep storage order (ctid), as the walk over the index on these columns
// meets them. The names come only for the rows found (by ctid), so that the sort under the
// window carries the numbers alone.
std::string OverlapsSql(const std::string& days) {
  return "SELECT o.nr, o.datum, o.zimmer, o.von, o.bis, "
         "  (SELECT patientname FROM termine t WHERE t.ctid = o.pos) AS patientname, "
         "  (SELECT patientvorname FROM termine t WHERE t.ctid = o.pos) AS patientvorname, "
         "  (SELECT p.nr FROM termine p "
         "   WHERE p.datum = o.datum AND p.zimmer = o.zimmer AND p.leistungsnr < 90000 "
         "     AND p.nr >= 1 AND p.bis >= LEAST(o.bis, o.belegt_bis) "
         "     AND (p.von < o.von OR (p.von = o.von AND p.ctid < o.pos)) "
         "   ORDER BY p.von, p.ctid LIMIT 1) AS partner "
         "FROM (SELECT ctid AS pos, nr, datum, zimmer, von, bis, "
         "        MAX(CASE WHEN nr >= 1 AND von <= bis THEN bis END) OVER (PARTITION BY datum, "
         "          zimmer ORDER BY von, ctid ROWS BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING) "
         "          AS belegt_bis "
         "      FROM termine WHERE leistungsnr < 90000" +
         days +
         ") o "
         "WHERE (o.von <= o.bis AND o.belegt_bis >= o.von) "
         "   OR o.nr IS NULL OR o.datum IS NULL OR o.zimmer IS NULL OR o.von IS NULL "
         "   OR o.bis IS NULL OR o.von < 0 OR o.von > 300 OR o.bis < 0 OR o.bis > 300 "
         "ORDER BY o.datum, o.zimmer, o.von, o.pos";
}

// The overlaps on the days that `days` (a condition on datum, or nothing) selects.
std::optional<std::vector<Overlap>> OverlapsOn(db::Connection& cn, const std::string& days) {
  auto rs = cn.OpenRecordset(OverlapsSql(days));
  std::vector<Overlap> found;
  for (const db::Recordset& row : Rows(rs)) {
    for (const char* column : {"nr", "datum", "zimmer", "von", "bis", "partner"})
      if (row[column].IsNull()) return std::nullopt;
    Overlap o;
    o.nr = row["nr"].ToLong();
    o.datum = row["datum"].ToLong();
    o.zimmer = row["zimmer"].ToLong();
    o.von = row["von"].ToLong();
    o.bis = row["bis"].ToLong();
    if (o.von < 0 || o.von > 300 || o.bis < 0 || o.bis > 300) return std::nullopt;
    o.patientname = row["patientname"];
    o.patientvorname = row["patientvorname"];
    o.partner = row["partner"].ToLong();
    found.push_back(std::move(o));
  }
  return found;
}

// The day that splits the appointments into halves of about the same size, from the server's
// statistics of the column; std::nullopt when it has none, or fewer than `splitFrom`
// appointments.
std::optional<std::int32_t> MiddleDay(db::Connection& cn, std::int64_t splitFrom) {
  auto rs = cn.OpenRecordset(
      "SELECT c.reltuples AS n, s.histogram_bounds::text AS days FROM pg_class c "
      "JOIN pg_stats s ON s.schemaname = current_schema() AND s.tablename = 'termine' "
      " AND s.attname = 'datum' "
      "WHERE c.oid = to_regclass('termine')");
  if (rs->IsEOF() || (*rs)["n"].IsNull() || (*rs)["days"].IsNull() ||
      (*rs)["n"].ToDouble() < static_cast<double>(splitFrom))
    return std::nullopt;
  // "{d1,d2,...}", ascending.
  std::vector<std::int32_t> days;
  std::istringstream in((*rs)["days"].ToString());
  in.ignore(1);
  for (std::int32_t day = 0; in >> day; in.ignore(1)) days.push_back(day);
  if (days.size() < 2) return std::nullopt;
  return days[days.size() / 2];
}

}  // namespace

// As written, the join compares each appointment's number with 10 * patientnr + 1, a value the
// planner knows nothing about: it guesses that few patients share a great many values, and
// sorts both tables for a merge join. Turned round, the condition names patient's own column,
// so the server hashes the patients once and probes them while workers read the appointments.
// It holds for the same pairs: t = 10 * p + 1 exactly when t - 1 is a multiple of ten and p is
// (t - 1) / 10 (bigint, so that no number overflows). Names that are equal byte for byte are
// equal ignoring case too, so the cheap comparison spares the collation's for most rows; both
// are Null where a name is.
const char* const kWrongPatientSql =
    "SELECT t.nr, t.datum, t.leistungsname, p.patientnr, p.nr, t.patientname, p.name "
    "FROM termine t INNER JOIN patient p "
    "  ON p.patientnr = (CAST(t.patientnr AS BIGINT) - 1) / 10 "
    " AND (CAST(t.patientnr AS BIGINT) - 1) % 10 = 0 "
    "WHERE NOT (t.patientname = p.name) AND t.patientname <> p.name AND t.leistungsnr < 90000 "
    "ORDER BY t.datum NULLS FIRST, p.ctid, t.ctid";

std::optional<std::vector<Overlap>> Overlaps(db::Connection& cn, std::int64_t splitFrom) {
  // A day of Null stops the walk; the halves below leave such rows out.
  if (!cn.OpenRecordset("SELECT nr FROM termine WHERE datum IS NULL AND leistungsnr < 90000")
           ->IsEOF())
    return std::nullopt;
  const std::optional<std::int32_t> middle = MiddleDay(cn, splitFrom);
  if (!middle) return OverlapsOn(cn, "");
  // The window runs in one process of the server, so a large table takes two sessions: the
  // later days on a second connection, at the same time as the earlier days on this one.
  const std::string earlier = " AND datum < " + std::to_string(*middle);
  const std::string later = " AND datum >= " + std::to_string(*middle);
  auto onSecond = std::async(std::launch::async, [&cn, later] {
    auto second = std::make_shared<db::Connection>();
    second->SetCursorLocation(cn.GetCursorLocation());
    second->OpenLike(cn);
    return OverlapsOn(*second, later);
  });
  std::optional<std::vector<Overlap>> found = OverlapsOn(cn, earlier);
  std::optional<std::vector<Overlap>> rest;
  try {
    rest = onSecond.get();
  } catch (const runtime::AppError&) {
    // No second session (the server refuses one more, say): this one reads the later days
    // too, so that an error of its statement shows here as it would have.
    rest = OverlapsOn(cn, later);
  }
  if (!found || !rest) return std::nullopt;
  found->insert(found->end(), std::make_move_iterator(rest->begin()),
                std::make_move_iterator(rest->end()));
  return found;
}

}  // namespace solvik3::server
