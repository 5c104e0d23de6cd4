#pragma once
// The scripting runtime's Dictionary as a dispatch object, so that a record built by a server
// (runtime::Dictionary) reaches clients as the object they know: Item (default member, get and
// put), Add, Count, Exists, Items, Keys, Remove, RemoveAll and CompareMode, with the
// Dictionary's own errors (457 on a duplicate key, 32811 for a missing one).

#include <memory>

#include "automation/dispatch.h"
#include "runtime/dictionary.h"

namespace automation {

// The Dictionary interface's identity.
const InterfaceInfo& DictionaryInterface();

class DictionaryDispatch final : public DispatchBase {
 public:
  explicit DictionaryDispatch(std::shared_ptr<runtime::Dictionary> dictionary);
  const runtime::Dictionary& Dictionary() const { return *dictionary_; }

 private:
  runtime::Variant Call(const MemberInfo& member, std::vector<runtime::Variant>& args) override;

  std::shared_ptr<runtime::Dictionary> dictionary_;
};

}  // namespace automation
