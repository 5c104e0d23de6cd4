/*
 * Forwards a statement observer to the connection's provider, returning false when it has none.
 */
#include "db/statement_observer.h"

#include "db/connection_impl.h"

namespace db {

bool ObserveStatements(Connection& cn, StatementObserver observer) {
  detail::Provider* provider = cn.impl().provider.get();
  return provider != nullptr && provider->ObserveStatements(std::move(observer));
}

}  // namespace db
