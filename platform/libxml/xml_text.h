#pragma once
// The text content of a libxml2 node (its own text and that of all its descendants) as UTF-8.

#include <libxml/tree.h>

#include <string>

namespace platform {

inline std::string XmlNodeText(const xmlNode* node) {
  xmlChar* text = xmlNodeGetContent(node);
  if (text == nullptr) return {};
  std::string result(reinterpret_cast<const char*>(text));
  xmlFree(text);
  return result;
}

}  // namespace platform
