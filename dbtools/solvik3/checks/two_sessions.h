#pragma once
// Work on a large table in two halves at once: the earlier half on the check's own session, the
// later half on a second session opened like it, on another thread. A statement runs on one
// core (the file database's engine and each process of a server alike), so two halves take two.

#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "db/ado.h"
#include "runtime/app_error.h"

namespace solvik3 {

// A second session on the database `cn` is open on, opened as `cn` was; nullptr inside a
// transaction (a second session would not see its changes) and where none can be opened (a
// server that refuses one more, say).
inline std::shared_ptr<db::Connection> SecondSession(db::Connection& cn) {
  if (cn.TransactionLevel() > 0) return nullptr;
  try {
    auto second = std::make_shared<db::Connection>();
    second->SetCursorLocation(cn.GetCursorLocation());
    second->OpenLike(cn);
    return second;
  } catch (const runtime::AppError&) {
    return nullptr;
  }
}

// `earlier(cn)` and, at the same time, `later(second)` on a SecondSession(cn); both results.
// Where there is no second session or thread, or `later` fails there with an error, `later(cn)`
// runs afterwards, so that an error of its own shows here as it would have. The other thread
// touches only the second session and what `later` reaches.
template <class Earlier, class Later>
auto InTwoHalves(db::Connection& cn, const Earlier& earlier, const Later& later) {
  using LaterResult = decltype(later(cn));
  std::future<LaterResult> onSecond;
  if (std::shared_ptr<db::Connection> second = SecondSession(cn)) {
    try {
      onSecond = std::async(std::launch::async, [second, &later] { return later(*second); });
    } catch (const std::system_error&) {  // no thread to spare: one after the other
    }
  }
  auto first = earlier(cn);
  std::optional<LaterResult> rest;
  if (onSecond.valid()) {
    try {
      rest = onSecond.get();
    } catch (const runtime::AppError&) {  // read again below
    }
  }
  if (!rest) rest = later(cn);
  return std::pair(std::move(first), std::move(*rest));
}

}  // namespace solvik3
