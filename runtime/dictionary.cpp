#include "runtime/dictionary.h"

#include "runtime/app_error.h"
#include "runtime/text.h"

namespace runtime {

void Dictionary::SetCompareMode(CompareMode mode) {
  if (!entries_.empty()) throw AppError(kErrInvalidCall);
  mode_ = mode;
}

std::ptrdiff_t Dictionary::Find(const std::string& key) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    bool same = mode_ == CompareMode::Binary ? entries_[i].key == key
                                             : EqualsIgnoreCase(entries_[i].key, key);
    if (same) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

void Dictionary::Add(const std::string& key, Variant value) {
  if (Find(key) >= 0) throw AppError(kErrKeyExists);
  entries_.push_back({key, std::move(value)});
}

bool Dictionary::Exists(const std::string& key) const { return Find(key) >= 0; }

const Variant& Dictionary::Item(const std::string& key) {
  auto i = Find(key);
  if (i < 0) {
    entries_.push_back({key, Variant()});
    return entries_.back().value;
  }
  return entries_[static_cast<std::size_t>(i)].value;
}

const Variant& Dictionary::At(const std::string& key) const {
  auto i = Find(key);
  if (i < 0) throw AppError(kErrElementNotFound);
  return entries_[static_cast<std::size_t>(i)].value;
}

void Dictionary::SetItem(const std::string& key, Variant value) {
  auto i = Find(key);
  if (i < 0)
    entries_.push_back({key, std::move(value)});
  else
    entries_[static_cast<std::size_t>(i)].value = std::move(value);
}

void Dictionary::Remove(const std::string& key) {
  auto i = Find(key);
  if (i < 0) throw AppError(kErrElementNotFound);
  entries_.erase(entries_.begin() + i);
}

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
