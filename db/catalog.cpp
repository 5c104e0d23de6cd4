/*
 * Lists the tables and columns of an open connection, reads and writes column properties, and
 * creates new database files. Each instance method first passes through Open, which checks the
 * connection, clears its error list and confirms that a provider is present before it hands the
 * call to that provider. Create needs no connection and works from a connection string alone.
 */
#include "db/connection_impl.h"
#include "db/connection_string.h"
#include "db/sqlite/functions.h"
#include "db/sqlite/sqlite_provider.h"
#include "runtime/app_error.h"

namespace db {
namespace {

// Raises kErrObjectNotSet for a null connection, and through Require raises the closed-connection
// error with the catalogue as its source.
Connection::Impl& Open(const std::shared_ptr<Connection>& cn) {
  if (!cn) throw runtime::AppError(runtime::kErrObjectNotSet);
  Connection::Impl& c = cn->impl();
  c.errors.Clear();
  c.Require(kSourceCatalog);
  return c;
}

}  // namespace

Catalog::Catalog(std::shared_ptr<Connection> connection) : cn_(std::move(connection)) {}

std::vector<std::string> Catalog::Tables() const {
  Connection::Impl& c = Open(cn_);
  std::vector<std::string> out;
  // Passing no name asks for every table; the type check then drops views and other kinds.
  for (const detail::SchemaTable& t : c.provider->Tables(std::nullopt))
    if (t.type == "TABLE") out.push_back(t.name);
  return out;
}

std::vector<CatalogColumn> Catalog::Columns(const std::string& table) const {
  Connection::Impl& c = Open(cn_);
  std::vector<CatalogColumn> out;
  for (const detail::SchemaColumn& col : c.provider->Columns(table))
    out.push_back(CatalogColumn{col.name, col.catalogType, col.definedSize});
  // An empty column list counts as an error only when a second lookup also fails to find the
  // table.
  if (out.empty() && c.provider->Tables(table).empty())
    c.errors.RaiseOwn(kErrItemNotFound, kSourceCatalog, "Tabelle '" + table + "'");
  return out;
}

runtime::Variant Catalog::GetColumnProperty(const std::string& table, const std::string& column,
                                            const std::string& property) const {
  Connection::Impl& c = Open(cn_);
  return c.provider->GetColumnProperty(table, column, property);
}

void Catalog::SetColumnProperty(const std::string& table, const std::string& column,
                                const std::string& property, const runtime::Variant& value) {
  Connection::Impl& c = Open(cn_);
  c.provider->SetColumnProperty(table, column, property, value);
}

void Catalog::Create(const std::string& connectionString) {
  ErrorSink errors;
  ConnectionTarget target;
  try {
    target = ResolveConnection(connectionString, {}, {});
  } catch (const runtime::AppError& e) {
    errors.Raise(ErrorInfo{e.number, e.description, kSourceCatalog, {}, 0});
  }
  // The file check runs on the resolved target, so a server connection string is refused before
  // any file is created.
  if (!target.IsFileDatabase())
    errors.RaiseOwn(kErrFeatureNotAvailable, target.provider,
                    "nur Dateidatenbanken können angelegt werden");
  detail::CreateSqliteFile(target.filePath, errors);
}

}  // namespace db
