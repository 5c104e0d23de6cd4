#pragma once
// Dictionary: keys in insertion order, each with a Variant value, as the scripting runtime's
// Dictionary object offers it. Keys compare binary (case-sensitive) unless the compare mode is
// set to text before the first key is added.

#include <cstddef>
#include <string>
#include <vector>

#include "runtime/variant.h"

namespace runtime {

class Dictionary : public Object {
 public:
  enum class CompareMode { Binary = 0, Text = 1 };

  std::string TypeName() const override { return "Dictionary"; }

  // Error 5 when keys are already present, as in the original.
  void SetCompareMode(CompareMode mode);
  CompareMode GetCompareMode() const { return mode_; }

  // Error 457 when the key exists.
  void Add(const std::string& key, Variant value);
  bool Exists(const std::string& key) const;
  // Reading a missing key adds it with an Empty value, as the original does.
  const Variant& Item(const std::string& key);
  // Reading without adding; error 32811 when missing.
  const Variant& At(const std::string& key) const;
  void SetItem(const std::string& key, Variant value);  // adds when missing
  void Remove(const std::string& key);                  // error 32811 when missing
  void RemoveAll() { entries_.clear(); }
  std::size_t Count() const { return entries_.size(); }
  // Room for `count` keys, for a caller that knows how many it adds.
  void Reserve(std::size_t count) { entries_.reserve(count); }
  std::vector<std::string> Keys() const;
  std::vector<Variant> Items() const;

 private:
  struct Entry {
    std::string key;
    Variant value;
    std::size_t hash;  // KeyHash(key): a lookup compares whole keys only where hashes agree
  };
  // Equal keys under the compare mode have equal hashes.
  std::size_t KeyHash(const std::string& key) const;
  std::ptrdiff_t Find(const std::string& key, std::size_t hash) const;
  std::ptrdiff_t Find(const std::string& key) const { return Find(key, KeyHash(key)); }

  CompareMode mode_ = CompareMode::Binary;
  std::vector<Entry> entries_;
};

}  // namespace runtime
