#include "dbtools/solvik3/checks/server_queries.h"

#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>

#include "dbtools/solvik3/checks/check_base.h"
#include "dbtools/solvik3/checks/two_sessions.h"
#include "runtime/text.h"

namespace solvik3::server {

bool IsPostgres(const db::Connection& cn) {
  return runtime::StartsWithIgnoreCase(cn.Target().dbmsName, "PostgreSQL");
}

namespace {

// The value of the number column `column` of `table` that splits its rows into halves of about
// the same size: the middle of the server's histogram of the column. std::nullopt when the
// server keeps none, or counts fewer than `splitFrom` rows. `table` and `column` are names of the
// schema.
std::optional<std::int64_t> MiddleValue(db::Connection& cn, const std::string& table,
                                        const std::string& column, std::int64_t splitFrom) {
  auto rs = cn.OpenRecordset(
      "SELECT c.reltuples AS n, s.histogram_bounds::text AS bounds FROM pg_class c "
      "JOIN pg_stats s ON s.schemaname = current_schema() AND s.tablename = '" +
      table + "' AND s.attname = '" + column + "' WHERE c.oid = to_regclass('" + table + "')");
  if (rs->IsEOF() || (*rs)["n"].IsNull() || (*rs)["bounds"].IsNull() ||
      (*rs)["n"].ToDouble() < static_cast<double>(splitFrom))
    return std::nullopt;
  // "{b1,b2,...}", ascending.
  std::vector<std::int64_t> bounds;
  std::istringstream in((*rs)["bounds"].ToString());
  in.ignore(1);
  for (std::int64_t b = 0; in >> b; in.ignore(1)) bounds.push_back(b);
  if (bounds.size() < 2) return std::nullopt;
  return bounds[bounds.size() / 2];
}

}  // namespace

std::vector<std::int32_t> RepeatedNumbers(db::Connection& cn, const std::string& table,
                                          const std::string& column, std::int64_t splitFrom) {
  if (!IsPostgres(cn)) {
    // Read once, forward, in ascending order; only the repeated values are kept.
    std::vector<std::int32_t> repeated;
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
  auto grouped = [&table, &column](db::Connection& on, const std::string& where) {
    std::vector<std::int32_t> found;
    auto rs = on.OpenRecordset("SELECT " + column + " AS v, COUNT(*) AS n FROM " + table + where +
                               " GROUP BY " + column + " HAVING COUNT(*) > 1 OR " + column +
                               " IS NULL ORDER BY " + column);
    for (const db::Recordset& row : Rows(rs)) {
      const std::int32_t value = row["v"].ToLong();
      for (std::int64_t k = row["n"].ToLongLong(); k > 1; --k) found.push_back(value);
    }
    return found;
  };
  const std::optional<std::int64_t> middle = MiddleValue(cn, table, column, splitFrom);
  if (!middle) return grouped(cn, "");
  // The earlier half takes the Null group along, so that reading it fails here as well.
  auto [lower, upper] = InTwoHalves(
      cn,
      [&](db::Connection& on) {
        return grouped(on, " WHERE " + column + " < " + std::to_string(*middle) + " OR " + column +
                               " IS NULL");
      },
      [&](db::Connection& on) {
        return grouped(on, " WHERE " + column + " >= " + std::to_string(*middle));
      });
  lower.insert(lower.end(), upper.begin(), upper.end());
  return lower;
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

// Read as written, every appointment probes the patients. The numbers the appointments carry
// are far fewer, and the index on them yields each once without reading the table: the server
// looks up only those, and reads again only the appointments whose number has no patient. The
// join is turned round as for the wrong-patient statement above, and exact (no overflow). The
// rows come as the file database walks its index on the number: by number, then storage order.
const char* const kOrphanedAppointmentsSql =
    "SELECT nr, datum, leistungsname, patientnr, patientname FROM termine "
    "WHERE patientnr IN ("
    "  SELECT n.patientnr FROM (SELECT patientnr FROM termine WHERE patientnr > 0 "
    "                          GROUP BY patientnr) n "
    "  WHERE NOT EXISTS (SELECT 1 FROM patient p "
    "                    WHERE p.patientnr = (CAST(n.patientnr AS BIGINT) - 1) / 10 "
    "                      AND (CAST(n.patientnr AS BIGINT) - 1) % 10 = 0)) "
    "AND leistungsnr < 90000 AND patientnr > 0 "
    "ORDER BY patientnr, ctid";

std::optional<std::vector<Overlap>> Overlaps(db::Connection& cn, std::int64_t splitFrom) {
  // A day of Null stops the walk; the halves below leave such rows out.
  if (!cn.OpenRecordset("SELECT nr FROM termine WHERE datum IS NULL AND leistungsnr < 90000")
           ->IsEOF())
    return std::nullopt;
  const std::optional<std::int64_t> middle = MiddleValue(cn, "termine", "datum", splitFrom);
  if (!middle) return OverlapsOn(cn, "");
  // The window runs in one process of the server: a large table goes in two halves of the days.
  const std::string day = std::to_string(*middle);
  auto [found, rest] = InTwoHalves(
      cn, [&day](db::Connection& on) { return OverlapsOn(on, " AND datum < " + day); },
      [&day](db::Connection& on) { return OverlapsOn(on, " AND datum >= " + day); });
  if (!found || !rest) return std::nullopt;
  found->insert(found->end(), std::make_move_iterator(rest->begin()),
                std::make_move_iterator(rest->end()));
  return found;
}

}  // namespace solvik3::server
