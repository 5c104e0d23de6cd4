#pragma once
// A web browser hosted in a window: it shows an HTML page from a file or from built-in text,
// lets the program find elements by id and change their class and text, reads the first rule
// of a style sheet, and reports completed documents, clicks, keys and context-menu requests to
// the program. Two implementations: Qt WebEngine for the real window (platform/qt/) and a
// headless one on libxml2's HTML parser (platform/libxml/) for tests and the console.
//
// Thread rules: every call and every event on the thread that owns the view (the user-interface
// thread). Events may arrive while a call of the program is running (the headless view reports
// a completed document from inside NavigateToFile).
//
// Result codes keep the classic meanings: kBrowserOk (S_OK) success, kBrowserAbsent (S_FALSE)
// the search worked and found no such element, E_FAIL (platform/error_codes.h) the search or the
// change failed (no document, the page refused it).

#include <optional>
#include <set>
#include <string>

#include "platform/error_codes.h"

namespace platform {

constexpr long kBrowserOk = 0;
constexpr long kBrowserAbsent = 1;

// What the browser reports to its host. The view does not own the sink.
class BrowserEvents {
 public:
  virtual ~BrowserEvents() = default;
  // A navigation completed. `address` is the file path for a local file, or the address of
  // built-in content as given to ShowHtml.
  virtual void DocumentComplete(const std::string& address) = 0;
  // A click on an element, or inside one, whose id is among the clickable ids; the innermost
  // such element is reported.
  virtual void ElementClicked(const std::string& elementId) = 0;
  // A key went down; `virtualKey` is the classic virtual key code (F5 116, Backspace 8, letters
  // and digits their capital ASCII code, 0 for keys without one). True swallows the key.
  virtual bool KeyDown(int virtualKey) = 0;
  // The page asks for its context menu. True means the host has dealt with it: no menu shows.
  virtual bool ContextMenuRequested() = 0;
};

class BrowserView {
 public:
  virtual ~BrowserView() = default;

  virtual void SetEvents(BrowserEvents* events) = 0;
  // Ids whose clicks are reported (replaces the previous set; applies to later documents too).
  virtual void SetClickableIds(const std::set<std::string>& ids) = 0;
  virtual void SetScrollBarsVisible(bool visible) = 0;

  // Shows built-in HTML; relative addresses in it resolve against `baseFolder`. The completed
  // document is reported with `address`.
  virtual void ShowHtml(const std::string& html, const std::string& address,
                        const std::string& baseFolder) = 0;
  // Loads a local file given by its path (not a URL).
  virtual void NavigateToFile(const std::string& path) = 0;

  // The document's title, white space collapsed as browsers do; "" without one.
  virtual std::string DocumentTitle() = 0;

  // kBrowserOk when an element with this id exists, kBrowserAbsent when not.
  virtual long FindElement(const std::string& id) = 0;
  // Sets the class attribute; kBrowserAbsent when there is no such element.
  virtual long SetElementClass(const std::string& id, const std::string& className) = 0;
  // Replaces the element's content by the text (never interpreted as markup).
  virtual long SetElementText(const std::string& id, const std::string& text) = 0;
  virtual long GetElementText(const std::string& id, std::string& text) = 0;
  virtual long GetElementClass(const std::string& id, std::string& className) = 0;

  // Reads the style sheet at `address` (resolved against the document's own address) and the
  // width and height of its first rule's style, as the style object gives them ("640px");
  // std::nullopt for a property the rule does not set. platform::E_FAIL when the sheet cannot be
  // read or its first rule has no style (an @-rule, no rule at all).
  virtual long FirstStyleRuleSize(const std::string& address, std::optional<std::string>& width,
                                  std::optional<std::string>& height) = 0;
};

// Forwards every call to a target; a test derives from it and overrides one call to inject a
// fault ("the element search fails") while the rest stays real.
class BrowserViewWrapper : public BrowserView {
 public:
  explicit BrowserViewWrapper(BrowserView& target) : target_(target) {}
  void SetEvents(BrowserEvents* events) override { target_.SetEvents(events); }
  void SetClickableIds(const std::set<std::string>& ids) override { target_.SetClickableIds(ids); }
  void SetScrollBarsVisible(bool visible) override { target_.SetScrollBarsVisible(visible); }
  void ShowHtml(const std::string& html, const std::string& address,
                const std::string& baseFolder) override {
    target_.ShowHtml(html, address, baseFolder);
  }
  void NavigateToFile(const std::string& path) override { target_.NavigateToFile(path); }
  std::string DocumentTitle() override { return target_.DocumentTitle(); }
  long FindElement(const std::string& id) override { return target_.FindElement(id); }
  long SetElementClass(const std::string& id, const std::string& className) override {
    return target_.SetElementClass(id, className);
  }
  long SetElementText(const std::string& id, const std::string& text) override {
    return target_.SetElementText(id, text);
  }
  long GetElementText(const std::string& id, std::string& text) override {
    return target_.GetElementText(id, text);
  }
  long GetElementClass(const std::string& id, std::string& className) override {
    return target_.GetElementClass(id, className);
  }
  long FirstStyleRuleSize(const std::string& address, std::optional<std::string>& width,
                          std::optional<std::string>& height) override {
    return target_.FirstStyleRuleSize(address, width, height);
  }

 protected:
  BrowserView& target() const { return target_; }

 private:
  BrowserView& target_;
};

}  // namespace platform
