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
  std::vector<std::string> Keys() const;
  std::vector<Variant> Items() const;

 private:
  struct Entry {
    std::string key;
    Variant value;
  };
  std::ptrdiff_t Find(const std::string& key) const;

  CompareMode mode_ = CompareMode::Binary;
  std::vector<Entry> entries_;
};

}  // namespace runtime
