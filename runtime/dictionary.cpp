/*
 * A keyed collection of Variants that keeps entries in insertion order in one vector. Keys compare
 * either exactly or case-insensitively, depending on the compare mode. Each entry stores the hash
 * computed when it was inserted. Find scans linearly and uses that hash only to skip entries
 * quickly, which is why the compare mode can change only while the dictionary is empty.
 */
#include "runtime/dictionary.h"

#include <functional>
#include <string_view>

#include "runtime/app_error.h"
#include "runtime/text.h"

namespace runtime {

void Dictionary::SetCompareMode(CompareMode mode) {
  // Stored hashes were computed under the current mode, so switching with entries present would
  // make Find miss keys.
  if (!entries_.empty()) throw AppError(kErrInvalidCall);
  mode_ = mode;
}

std::size_t Dictionary::KeyHash(const std::string& key) const {
  // Text keys compare as ToLowerText of both sides (EqualsIgnoreCase), so they hash that way.
  if (mode_ == CompareMode::Binary) return std::hash<std::string_view>{}(key);
  return std::hash<std::string>{}(ToLowerText(key));
}

// This is a linear scan, and a matching hash is never enough. The key must also compare equal
// under the current mode. Returns -1 when nothing matches.
std::ptrdiff_t Dictionary::Find(const std::string& key, std::size_t hash) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].hash != hash) continue;
    bool same = mode_ == CompareMode::Binary ? entries_[i].key == key
                                             : EqualsIgnoreCase(entries_[i].key, key);
    if (same) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

void Dictionary::Add(const std::string& key, Variant value) {
  const std::size_t hash = KeyHash(key);
  if (Find(key, hash) >= 0) throw AppError(kErrKeyExists);
  entries_.push_back({key, std::move(value), hash});
}

bool Dictionary::Exists(const std::string& key) const { return Find(key) >= 0; }

// A missing key is inserted with an empty Variant rather than reported. The returned reference
// points into entries_, so any later insertion can move it.
const Variant& Dictionary::Item(const std::string& key) {
  const std::size_t hash = KeyHash(key);
  auto i = Find(key, hash);
  if (i < 0) {
    entries_.push_back({key, Variant(), hash});
    return entries_.back().value;
  }
  return entries_[static_cast<std::size_t>(i)].value;
}

const Variant& Dictionary::At(const std::string& key) const {
  auto i = Find(key);
  if (i < 0) throw AppError(kErrElementNotFound);
  return entries_[static_cast<std::size_t>(i)].value;
}

// This is an insert-or-replace operation. An existing entry keeps its position and its original
// key spelling.
void Dictionary::SetItem(const std::string& key, Variant value) {
  const std::size_t hash = KeyHash(key);
  auto i = Find(key, hash);
  if (i < 0)
    entries_.push_back({key, std::move(value), hash});
  else
    entries_[static_cast<std::size_t>(i)].value = std::move(value);
}

// Erasing from the vector keeps the remaining entries in their insertion order.
void Dictionary::Remove(const std::string& key) {
  auto i = Find(key);
  if (i < 0) throw AppError(kErrElementNotFound);
  entries_.erase(entries_.begin() + i);
}

// Keys and Items both follow entry order, so position i of each refers to the same entry.
std::vector<std::string> Dictionary::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(entries_.size());
  for (const auto& e : entries_) keys.push_back(e.key);
  return keys;
}

std::vector<Variant> Dictionary::Items() const {
  std::vector<Variant> items;
  items.reserve(entries_.size());
  for (const auto& e : entries_) items.push_back(e.value);
  return items;
}

}  // namespace runtime
