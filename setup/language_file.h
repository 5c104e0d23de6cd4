#pragma once
// The launcher's language file: every caption, message and launch target of the start page in
// up to seven languages, read from "bin/language.xml" under the launcher folder.
//
// Layout as the launcher reads it: the first element named "Language" anywhere in the document
// is the language root; its children "Str_<id>" hold one text each, whose children are named by
// a two-letter language code ("de", "en", "fr", "it", "se", "no", "da"; "en" is the fall-back).

#include <libxml/tree.h>

#include <memory>
#include <string>

#include "platform/error_codes.h"

namespace setup {

// Result codes kept in the reader, with the meanings of the classic parser results.
constexpr long kOk = 0;     // S_OK
constexpr long kFalse = 1;  // S_FALSE: the call worked but found nothing
// A load that fails leaves platform::E_FAIL.

// The language code for a Windows language identifier: 1030 "da", 1031 and 3079 "de", 1036
// "fr", 1040 "it", 1044 "no", 1053 "se", anything else "en".
std::string LanguageCodeFor(int languageId);

// The built-in message shown when the language file cannot be loaded, in the language of the
// locale identifier: German for 1031 and 3079, French 1036, Italian 1040, English otherwise.
std::string LanguageFileMessage(int languageId);

class CLanguageFile {
 public:
  CLanguageFile() = default;
  CLanguageFile(const CLanguageFile&) = delete;
  CLanguageFile& operator=(const CLanguageFile&) = delete;

  // Parses the file. Loaded when it is well-formed XML and has a "Language" element; a missing
  // or broken file leaves the reader not loaded. Never throws. Loading again replaces the
  // previous document.
  bool Load(const std::string& fullPath);
  bool IsLoaded() const { return loadResult_ && root_ != nullptr; }

  // Selects the language for a Windows language identifier; does nothing when not loaded.
  void SetLanguage(int languageId);
  const std::string& LanguageCode() const { return languageCode_; }

  // The text of "Str_<id>" in the current language. A missing text element, or one without the
  // current language and without "en", gives the key "Str_<id>"; a text that is empty in the
  // current language gives its "en" text, or "" when there is no "en" child.
  std::string GetString(int id) const;

  // -1 (true) when the parser reported success, 0 otherwise: the classic 16-bit boolean.
  short LoadResult() const { return loadResult_ ? -1 : 0; }
  long LastResult() const { return lastResult_; }

 private:
  struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
  };

  bool loadResult_ = false;
  long lastResult_ = platform::E_FAIL;
  std::string languageCode_;
  std::unique_ptr<xmlDoc, DocFree> document_;
  xmlNode* root_ = nullptr;  // inside document_
};

}  // namespace setup
