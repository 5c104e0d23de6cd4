/*
 * Returns the value at a full registry path, or empty text.
 */
#include "dbtools/common/registry_tools.h"

#include "platform/registry.h"

std::string RegistryTools::GetValue(const std::string& fullValuePath) const {
  return platform::ReadStringAt(fullValuePath).value_or(std::string());
}
