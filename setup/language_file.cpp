/*
 * Reads the language file with libxml2 and answers text lookups. Load parses the whole file into
 * document_, finds the Language root and records the classic result codes. SetLanguage picks a
 * code only once the file is loaded. GetString walks from root_ to the Str_<id> child and then to
 * the language child, falling back to "en" and finally to the key itself.
 */
#include "setup/language_file.h"

#include <libxml/parser.h>

#include <cstring>

#include "platform/libxml/xml_text.h"

namespace setup {

namespace {

bool IsNamed(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// The first element named `name` in document order, the start element included.
xmlNode* FirstElementNamed(xmlNode* node, const char* name) {
  // Depth first: a node's subtree is searched before its later siblings, which gives document
  // order.
  for (; node != nullptr; node = node->next) {
    if (IsNamed(node, name)) return node;
    if (xmlNode* found = FirstElementNamed(node->children, name)) return found;
  }
  return nullptr;
}

// Looks only at direct children and returns the first match.
xmlNode* ChildNamed(const xmlNode* parent, const std::string& name) {
  for (xmlNode* child = parent->children; child != nullptr; child = child->next)
    if (IsNamed(child, name.c_str())) return child;
  return nullptr;
}

}  // namespace

std::string LanguageCodeFor(int languageId) {
  switch (languageId) {
    case 1030: return "da";
    case 1031:
    case 3079: return "de";
    case 1036: return "fr";
    case 1040: return "it";
    case 1044: return "no";
    case 1053: return "se";
    default: return "en";
  }
}

std::string LanguageFileMessage(int languageId) {
  switch (languageId) {
    case 1031:
    case 3079: return "Die Sprachdatei konnte nicht geladen werden. Die Anwendung wird beendet.";
    case 1036: return "Le fichier de langue n'a pas pu être chargé. L'application est terminée.";
    case 1040:
      return "Il file di localizzazione in lingua italiana non può essere caricato. "
             "L\u2019applicazione sarà terminata.";
    default: return "The language file couldn't be loaded. The application will be closed.";
  }
}

bool CLanguageFile::Load(const std::string& fullPath) {
  // root_ points into document_, so it is cleared before the old document is freed, and a failed
  // parse never leaves it pointing into freed memory.
  root_ = nullptr;
  document_.reset();
  // No network, no external entities: the file comes from a medium and is read as data.
  document_.reset(xmlReadFile(fullPath.c_str(), nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  // When there is no document the result is E_FAIL; a well-formed file without a Language element
  // gives kFalse and is not loaded.
  loadResult_ = document_ != nullptr;
  if (!loadResult_) {
    lastResult_ = platform::E_FAIL;
    return false;
  }
  root_ = FirstElementNamed(xmlDocGetRootElement(document_.get()), "Language");
  lastResult_ = root_ != nullptr ? kOk : kFalse;
  return IsLoaded();
}

void CLanguageFile::SetLanguage(int languageId) {
  if (IsLoaded()) languageCode_ = LanguageCodeFor(languageId);
}

std::string CLanguageFile::GetString(int id) const {
  const std::string key = "Str_" + std::to_string(id);
  // When nothing is loaded, the key itself comes back, such as "Str_1200" for id 1200.
  if (root_ == nullptr) return key;
  const xmlNode* text = ChildNamed(root_, key);
  if (text == nullptr) return key;
  // Without a selected language (SetLanguage not called, or called before loading), the lookup
  // goes straight to "en".
  const xmlNode* language = languageCode_.empty() ? nullptr : ChildNamed(text, languageCode_);
  if (language == nullptr) language = ChildNamed(text, "en");
  if (language == nullptr) return key;
  std::string result = platform::XmlNodeText(language);
  // A language child that exists but is empty falls back to "en"; when that is empty or missing
  // too, the result stays "".
  if (result.empty()) {
    if (const xmlNode* english = ChildNamed(text, "en")) result = platform::XmlNodeText(english);
  }
  return result;
}

}  // namespace setup
