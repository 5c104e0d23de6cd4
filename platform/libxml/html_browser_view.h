#pragma once
// The headless browser: pages parsed by libxml2's HTML parser, no rendering and no scripts.
// Completed documents are reported from inside ShowHtml and NavigateToFile; clicks come from
// Click(), which a test or the console view calls in place of a mouse.

#include <libxml/HTMLparser.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/browser_view.h"

namespace platform {

// The width and height of the first rule of a style sheet text, as a style object reports them
// (value text, white space trimmed, "!important" dropped). False when the first rule is an
// @-rule or there is none (a leading @charset is not a rule).
bool ParseFirstStyleRule(std::string_view css, std::optional<std::string>& width,
                         std::optional<std::string>& height);

class HtmlBrowserView : public BrowserView {
 public:
  HtmlBrowserView() = default;
  HtmlBrowserView(const HtmlBrowserView&) = delete;
  HtmlBrowserView& operator=(const HtmlBrowserView&) = delete;

  void SetEvents(BrowserEvents* events) override { events_ = events; }
  void SetClickableIds(const std::set<std::string>& ids) override { clickable_ = ids; }
  void SetScrollBarsVisible(bool visible) override { scrollBarsVisible_ = visible; }
  void ShowHtml(const std::string& html, const std::string& address,
                const std::string& baseFolder) override;
  void NavigateToFile(const std::string& path) override;
  std::string DocumentTitle() override;
  long FindElement(const std::string& id) override;
  long SetElementClass(const std::string& id, const std::string& className) override;
  long SetElementText(const std::string& id, const std::string& text) override;
  long GetElementText(const std::string& id, std::string& text) override;
  long GetElementClass(const std::string& id, std::string& className) override;
  long FirstStyleRuleSize(const std::string& address, std::optional<std::string>& width,
                          std::optional<std::string>& height) override;

  // A click on the element with this id: reported for the element itself or its innermost
  // clickable ancestor. False when there is no such element or nothing clickable encloses it.
  bool Click(const std::string& id);
  // A key press as the window would pass it on; true when the host swallowed it.
  bool PressKey(int virtualKey);
  // A right click; true when the host suppressed the menu.
  bool RequestContextMenu();

  // Every id on the page.
  std::set<std::string> ElementIds();
  bool ScrollBarsVisible() const { return scrollBarsVisible_; }
  // The address of the last completed document.
  const std::string& Address() const { return address_; }

 private:
  struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
  };
  xmlNode* ElementById(const std::string& id);
  void Complete(const std::string& address);

  BrowserEvents* events_ = nullptr;
  std::set<std::string> clickable_;
  bool scrollBarsVisible_ = true;
  std::unique_ptr<xmlDoc, DocFree> document_;
  std::string address_;
  std::string baseFolder_;  // ends in '/'
};

}  // namespace platform
