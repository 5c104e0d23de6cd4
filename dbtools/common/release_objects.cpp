// ReleaseObjects: the type names of the released objects wait for the next report's line
// "    Released Objects: ", and the connection of the first Connection or Recordset is kept for
// that report's ADO block.

#include <memory>
#include <string>

#include "db/ado.h"
#include "dbtools/common/errmgr.h"
#include "dbtools/common/errmgr_internal.h"

namespace errmgr {
namespace internal {

ReleasedState& Released() {
  static ReleasedState state;
  return state;
}

namespace {

// The current error across one ReleaseObjects call.
struct ReleaseCall {
  runtime::AppError errorCopy;
  bool keptConnection = false;  // the first Connection or Recordset has been found
};

ReleaseCall& Call() {
  static ReleaseCall call;
  return call;
}

}  // namespace

void ResetReleased() {
  Released() = ReleasedState{};
  Call() = ReleaseCall{};
}

}  // namespace internal

namespace detail {

void ReleaseBegin() {
  auto& call = internal::Call();
  internal::Released().names.clear();
  call.errorCopy = internal::Errors().current;
  call.keptConnection = false;
}

void ReleaseOne(const std::shared_ptr<runtime::Object>& object) {
  auto& released = internal::Released();
  auto& call = internal::Call();
  internal::Tolerant([&] {
    if (!released.names.empty()) released.names += ", ";
    released.names += "[" + object->TypeName() + "]";
    if (call.keptConnection) return;
    if (auto cn = std::dynamic_pointer_cast<db::Connection>(object)) {
      released.kept = cn;
      call.keptConnection = true;
    } else if (auto rs = std::dynamic_pointer_cast<db::Recordset>(object)) {
      released.kept = rs->ActiveConnection();
      call.keptConnection = true;
      rs->DetachConnection();
    }
  });
}

void ReleaseEnd() { internal::Errors().current = internal::Call().errorCopy; }

}  // namespace detail

}  // namespace errmgr
