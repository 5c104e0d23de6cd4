/*
 * Keeps one HTML document parsed in memory with libxml2 and answers element queries about it by
 * id. ShowHtml and NavigateToFile replace the document and the base folder, then Complete records
 * the address and reports it to `events_` when that is set. The element methods find nodes through
 * FindElementNode and return E_FAIL when there is no document, kBrowserAbsent when no element
 * carries the id, and kBrowserOk otherwise. FirstStyleRuleSize reads a stylesheet relative to the
 * base folder and hands its text to ParseFirstStyleRule.
 */
#include "platform/libxml/html_browser_view.h"

#include "platform/libxml/xml_text.h"
#include "runtime/text.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace platform {

namespace {

// Parser errors and warnings are not reported, and the parser fetches nothing over the network.
constexpr int kParseOptions = HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;

std::string StripComments(std::string_view css) {
  std::string out;
  for (size_t i = 0; i < css.size(); ++i) {
    if (css[i] == '/' && i + 1 < css.size() && css[i + 1] == '*') {
      size_t end = css.find("*/", i + 2);
      if (end == std::string_view::npos) break;
      i = end + 1;
      out += ' ';
    } else {
      out += css[i];
    }
  }
  return out;
}

// xmlGetProp hands back an allocated copy that must be freed with xmlFree. A missing attribute and
// an empty one both give "".
std::string Attribute(const xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (value == nullptr) return {};
  std::string result(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return result;
}

// Depth-first walk over the elements; stops when `visit` returns true and returns that node.
xmlNode* FindElementNode(xmlNode* node, const std::function<bool(xmlNode*)>& visit) {
  // Visits a node, then its subtree, then its later siblings. The subtree of a non-element node is
  // never entered.
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (visit(node)) return node;
    if (xmlNode* found = FindElementNode(node->children, visit)) return found;
  }
  return nullptr;
}

// Turns each run of whitespace into one space and drops leading and trailing whitespace, so "  a
// \n b " gives "a b". A pending space is written only before the next visible character.
std::string CollapseSpaces(const std::string& text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      space = !out.empty();
    } else {
      if (space) out += ' ';
      space = false;
      out += c;
    }
  }
  return out;
}

}  // namespace

// Returns false for an empty sheet, for one whose first rule is an at-rule other than @charset, or
// when no '{' follows. Otherwise it reads only the first block, and a later declaration of the
// same name wins. Example: "p{width:10px !important;height:}" gives width "10px", leaves height
// empty and returns true.
bool ParseFirstStyleRule(std::string_view cssText, std::optional<std::string>& width,
                         std::optional<std::string>& height) {
  width.reset();
  height.reset();
  std::string css = StripComments(cssText);
  size_t pos = css.find_first_not_of(" \t\r\n");
  if (pos != std::string::npos && runtime::ToLowerText(css.substr(pos, 8)) == "@charset") {
    size_t semi = css.find(';', pos);
    if (semi == std::string::npos) return false;
    pos = css.find_first_not_of(" \t\r\n", semi + 1);
  }
  if (pos == std::string::npos || css[pos] == '@') return false;
  size_t open = css.find('{', pos);
  if (open == std::string::npos) return false;
  // The block ends at the first '}' after its '{'.
  size_t close = css.find('}', open);
  if (close == std::string::npos) close = css.size();  // an unclosed block ends with the sheet
  std::istringstream declarations(css.substr(open + 1, close - open - 1));
  std::string declaration;
  while (std::getline(declarations, declaration, ';')) {
    size_t colon = declaration.find(':');
    if (colon == std::string::npos) continue;
    std::string name =
        runtime::ToLowerText(runtime::TrimView(declaration.substr(0, colon), runtime::kWhitespace));
    std::string value = runtime::Trim(declaration.substr(colon + 1), runtime::kWhitespace);
    // Everything from '!' on is cut, such as "!important".
    size_t bang = value.find('!');
    if (bang != std::string::npos)
      value = runtime::Trim(std::string_view(value).substr(0, bang), runtime::kWhitespace);
    if (value.empty()) continue;
    if (name == "width") width = value;
    if (name == "height") height = value;
  }
  return true;
}

void HtmlBrowserView::ShowHtml(const std::string& html, const std::string& address,
                               const std::string& baseFolder) {
  // When parsing fails, document_ is null and every query returns E_FAIL or nothing.
  document_.reset(
      htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, nullptr, kParseOptions));
  baseFolder_ = baseFolder;
  // The trailing '/' lets a relative address be appended directly, so "/site" and "a.css" join to
  // "/site/a.css".
  if (!baseFolder_.empty() && baseFolder_.back() != '/') baseFolder_ += '/';
  Complete(address);
}

void HtmlBrowserView::NavigateToFile(const std::string& path) {
  // A file that cannot be read completes with an empty document, as a browser shows its error
  // page at the same address.
  document_.reset(htmlReadFile(path.c_str(), nullptr, kParseOptions));
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name leaves the base folder empty, so relative addresses then resolve against the
  // working directory.
  baseFolder_ = parent.empty() ? std::string() : parent.string() + "/";
  Complete(path);
}

void HtmlBrowserView::Complete(const std::string& address) {
  // The address is stored before the event fires, so a handler already sees the new address.
  address_ = address;
  if (events_ != nullptr) events_->DocumentComplete(address);
}

xmlNode* HtmlBrowserView::ElementById(const std::string& id) {
  if (!document_) return nullptr;
  return FindElementNode(xmlDocGetRootElement(document_.get()),
                         [&](xmlNode* node) { return Attribute(node, "id") == id; });
}

std::string HtmlBrowserView::DocumentTitle() {
  if (!document_) return {};
  xmlNode* title = FindElementNode(xmlDocGetRootElement(document_.get()), [](xmlNode* node) {
    return std::strcmp(reinterpret_cast<const char*>(node->name), "title") == 0;
  });
  return title == nullptr ? std::string() : CollapseSpaces(XmlNodeText(title));
}

long HtmlBrowserView::FindElement(const std::string& id) {
  if (!document_) return platform::E_FAIL;
  return ElementById(id) != nullptr ? kBrowserOk : kBrowserAbsent;
}

long HtmlBrowserView::SetElementClass(const std::string& id, const std::string& className) {
  if (!document_) return platform::E_FAIL;
  xmlNode* node = ElementById(id);
  if (node == nullptr) return kBrowserAbsent;
  xmlSetProp(node, reinterpret_cast<const xmlChar*>("class"),
             reinterpret_cast<const xmlChar*>(className.c_str()));
  return kBrowserOk;
}

long HtmlBrowserView::SetElementText(const std::string& id, const std::string& text) {
  if (!document_) return platform::E_FAIL;
  xmlNode* node = ElementById(id);
  if (node == nullptr) return kBrowserAbsent;
  // Clearing first and adding the text keeps "&" and "<" literal (xmlNodeSetContent would take
  // them as entity references).
  xmlNodeSetContent(node, nullptr);
  xmlNodeAddContent(node, reinterpret_cast<const xmlChar*>(text.c_str()));
  return kBrowserOk;
}

long HtmlBrowserView::GetElementText(const std::string& id, std::string& text) {
  if (!document_) return platform::E_FAIL;
  xmlNode* node = ElementById(id);
  if (node == nullptr) return kBrowserAbsent;
  text = XmlNodeText(node);
  return kBrowserOk;
}

long HtmlBrowserView::GetElementClass(const std::string& id, std::string& className) {
  if (!document_) return platform::E_FAIL;
  xmlNode* node = ElementById(id);
  if (node == nullptr) return kBrowserAbsent;
  className = Attribute(node, "class");
  return kBrowserOk;
}

long HtmlBrowserView::FirstStyleRuleSize(const std::string& address,
                                         std::optional<std::string>& width,
                                         std::optional<std::string>& height) {
  if (!document_) return platform::E_FAIL;
  // An address starting with '/' is used as it stands. Any other address, including an empty one,
  // is joined to the base folder.
  std::string path = !address.empty() && address[0] == '/' ? address : baseFolder_ + address;
  std::ifstream in(path, std::ios::binary);
  if (!in) return platform::E_FAIL;
  std::ostringstream text;
  text << in.rdbuf();
  // A file that reads but holds no usable first rule also gives E_FAIL.
  return ParseFirstStyleRule(text.str(), width, height) ? kBrowserOk : platform::E_FAIL;
}

bool HtmlBrowserView::Click(const std::string& id) {
  // Starts at the element itself and climbs its parents. The first element whose id is in
  // clickable_ is reported. Returns false when the id is unknown, no document is loaded, or no
  // element on the way is clickable.
  for (xmlNode* node = ElementById(id); node != nullptr; node = node->parent) {
    if (node->type != XML_ELEMENT_NODE) continue;
    std::string nodeId = Attribute(node, "id");
    if (!nodeId.empty() && clickable_.count(nodeId) != 0) {
      if (events_ != nullptr) events_->ElementClicked(nodeId);
      return true;
    }
  }
  return false;
}

// Without an events_ receiver the key counts as not handled.
bool HtmlBrowserView::PressKey(int virtualKey) {
  return events_ != nullptr && events_->KeyDown(virtualKey);
}

bool HtmlBrowserView::RequestContextMenu() {
  return events_ != nullptr && events_->ContextMenuRequested();
}

std::set<std::string> HtmlBrowserView::ElementIds() {
  std::set<std::string> ids;
  if (!document_) return ids;
  // The visitor always returns false, so the walk covers every element of the document.
  FindElementNode(xmlDocGetRootElement(document_.get()), [&](xmlNode* node) {
    std::string id = Attribute(node, "id");
    if (!id.empty()) ids.insert(id);
    return false;
  });
  return ids;
}

}  // namespace platform
