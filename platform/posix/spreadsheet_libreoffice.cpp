// The spreadsheet add-in collection on LibreOffice: extensions deployed with unopkg, the
// add-in files kept in a store folder of our own (see spreadsheet.h).

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <vector>

#include "platform/posix/subprocess.h"
#include "platform/spreadsheet.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

// Callers test only for exitCode != 0, so a failed start (-1) and a killed run (128) count as
// failures like any nonzero exit.
struct ProcessResult {
  int exitCode = -1;   // -1: could not be started
  std::string output;  // standard output and standard error together
};

// A call of unopkg takes a fraction of a second, a few seconds on a busy machine; one that has
// not ended after five minutes hangs and is killed.
constexpr std::chrono::minutes kUnopkgTimeout{5};

// Runs with standard error merged into the output and under the unopkg deadline; ReadDescription
// also uses it for unzip.
ProcessResult Run(const std::vector<std::string>& argv) {
  posix::SubprocessOptions options;
  options.timeout = kUnopkgTimeout;
  options.errorIntoOutput = true;
  posix::SubprocessResult run = posix::RunSubprocess(argv, options);
  ProcessResult result;
  result.output = std::move(run.out);
  if (run.end == posix::SubprocessResult::End::kExited)
    result.exitCode = run.exitCode;
  else if (run.end != posix::SubprocessResult::End::kNotStarted)
    result.exitCode = 128;  // ended by a signal or killed at the deadline
  return result;
}

// An unset and an empty variable both give the fallback.
std::string EnvOr(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

std::string FileUrl(const fs::path& path) { return "file://" + path.string(); }

// What the add-in file's description.xml says about it.
struct Description {
  std::string identifier;
  std::string displayName;
};

// Returns the attribute's text, or an empty string when it is absent; the copy allocated by
// libxml2 is freed here.
std::string AttributeOf(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

// Extracts description.xml from the add-in archive with unzip and parses it with network access
// and diagnostics turned off. Only direct children of the root are examined: identifier supplies
// the value attribute, and display-name supplies its child elements. Any failure gives an empty
// Description, whose empty identifier AddAddIn refuses.
Description ReadDescription(const std::string& file) {
  Description description;
  ProcessResult xml = Run({"unzip", "-p", file, "description.xml"});
  if (xml.exitCode != 0) return description;
  xmlDoc* doc =
      xmlReadMemory(xml.output.data(), static_cast<int>(xml.output.size()), "description.xml",
                    nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) return description;
  for (xmlNode* n = xmlDocGetRootElement(doc) ? xmlDocGetRootElement(doc)->children : nullptr;
       n != nullptr; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    std::string_view name = reinterpret_cast<const char*>(n->name);
    if (name == "identifier") description.identifier = AttributeOf(n, "value");
    if (name != "display-name") continue;
    for (xmlNode* d = n->children; d != nullptr; d = d->next) {
      if (d->type != XML_ELEMENT_NODE) continue;
      xmlChar* text = xmlNodeGetContent(d);
      std::string value = text ? reinterpret_cast<const char*>(text) : "";
      xmlFree(text);
      // German first, else the first name given.
      if (description.displayName.empty() || AttributeOf(d, "lang") == "de")
        description.displayName = value;
    }
  }
  xmlFreeDoc(doc);
  return description;
}

// One file of the collection; fullName is its path and the key AddAddIn and DeleteAddInFile match
// on.
struct AddIn {
  std::string fullName;
  Description description;
};

// Add-in indices are 1-based: index 1 is addIns_[0]. Start must run first, because it sets the
// program, options and store folder and fills both lists; Quit empties them.
class LibreOfficeSpreadsheet : public Spreadsheet {
 public:
  // Serves only the two listed ProgIDs. Each call reloads the state: deployed_ from the Identifier
  // lines of `unopkg list`, and addIns_ from the regular files in the store folder, sorted by path
  // so indices stay the same between runs. A store folder that cannot be read leaves the list
  // empty.
  bool Start(std::string_view progId) override {
    if (progId != "Excel.Application.8" && progId != "Excel.Application.5") return false;
    Configure();
    ProcessResult list = Unopkg({"list"});
    if (list.exitCode != 0 || list.output.find("ERROR") != std::string::npos) return false;
    deployed_.clear();
    std::istringstream lines(list.output);
    for (std::string line; std::getline(lines, line);) {
      size_t at = line.find("Identifier:");
      if (at == std::string::npos) continue;
      // 11 is the length of "Identifier:"; surrounding spaces and a trailing carriage return are
      // then cut off.
      std::string id = line.substr(at + 11);
      id.erase(0, id.find_first_not_of(' '));
      id.erase(id.find_last_not_of(" \r") + 1);
      deployed_.insert(id);
    }
    addIns_.clear();
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(store_, ec))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) addIns_.push_back({file.string(), ReadDescription(file)});
    return true;
  }

  void AddWorkbook() override {}  // extensions need no open document

  int AddInCount() override { return static_cast<int>(addIns_.size()); }
  std::string AddInTitle(int index) override { return At(index).description.displayName; }
  std::string AddInFullName(int index) override { return At(index).fullName; }
  // Installed is judged by identifier, not by file, so any deployed extension with the same
  // identifier counts.
  bool AddInInstalled(int index) override {
    return deployed_.count(At(index).description.identifier) > 0;
  }

  // Nothing runs when the state already matches. Adding deploys the file, while removing goes by
  // identifier. deployed_ changes only after unopkg succeeded, so a throw leaves it as it was.
  void SetAddInInstalled(int index, bool installed) override {
    AddIn& addIn = At(index);
    const std::string& id = addIn.description.identifier;
    if (installed == (deployed_.count(id) > 0)) return;
    ProcessResult r = installed ? Unopkg({"add", addIn.fullName}) : Unopkg({"remove", id});
    // unopkg may report a refusal on its error output and still exit 0.
    if (r.exitCode != 0 || r.output.find("ERROR") != std::string::npos)
      throw SpreadsheetError("unopkg: " + r.output);
    if (installed)
      deployed_.insert(id);
    else
      deployed_.erase(id);
  }

  // Returns the add-in's 1-based index. With copyFile the file is copied into the store folder,
  // replacing a file of the same name, unless source and target are already the same file; without
  // it the source path itself is recorded. An entry with the same full name is updated in place,
  // so adding a file twice gives the same index. Example: with two add-ins listed, a new file
  // returns 3.
  int AddAddIn(const std::string& file, bool copyFile) override {
    fs::path source(file);
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) throw SpreadsheetError("Add-in nicht gefunden: " + file);
    fs::path target = source;
    if (copyFile) {
      fs::create_directories(store_, ec);
      target = store_ / source.filename();
      if (!fs::equivalent(source, target, ec) &&
          !fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec))
        throw SpreadsheetError("Add-in kann nicht kopiert werden: " + ec.message());
    }
    Description description = ReadDescription(target.string());
    if (description.identifier.empty())
      throw SpreadsheetError("Keine Erweiterung: " + target.string());
    for (size_t i = 0; i < addIns_.size(); ++i) {
      if (addIns_[i].fullName == target.string()) {
        addIns_[i].description = description;
        return static_cast<int>(i) + 1;
      }
    }
    addIns_.push_back({target.string(), description});
    return static_cast<int>(addIns_.size());
  }

  // Returns false, leaving the list unchanged, when the file could not be removed or did not
  // exist. Otherwise the entry is dropped and later add-ins move down one index.
  bool DeleteAddInFile(const std::string& fullName) override {
    std::error_code ec;
    if (!fs::remove(fullName, ec)) return false;
    addIns_.erase(std::remove_if(addIns_.begin(), addIns_.end(),
                                 [&](const AddIn& a) { return a.fullName == fullName; }),
                  addIns_.end());
    return true;
  }

  void CloseWorkbook() override {}
  void Quit() override {
    addIns_.clear();
    deployed_.clear();
  }

 private:
  // Reads the environment anew on every Start. With KALIVO_OFFICE_PROFILE set, unopkg gets its
  // user installation and shared package cache below that folder, and the store lies there too;
  // otherwise the store is kalivo/addins in the user's data folder.
  void Configure() {
    program_ = EnvOr("KALIVO_UNOPKG", "unopkg");
    options_.clear();
    if (geteuid() == 0) options_.push_back("--shared");  // unopkg refuses user mode as root
    std::string profile = EnvOr("KALIVO_OFFICE_PROFILE", "");
    if (!profile.empty()) {
      options_.push_back("-env:UserInstallation=" + FileUrl(fs::path(profile) / "user"));
      options_.push_back("-env:UNO_SHARED_PACKAGES_CACHE=" + FileUrl(fs::path(profile) / "shared"));
      store_ = fs::path(profile) / "addins";
    } else {
      std::string home = EnvOr("HOME", "/root");
      store_ = fs::path(EnvOr("XDG_DATA_HOME", home + "/.local/share")) / "kalivo" / "addins";
    }
  }

  // Builds the call as program, subcommand and its arguments, then the options.
  ProcessResult Unopkg(std::vector<std::string> args) {
    args.insert(args.begin(), program_);
    args.insert(args.end(), options_.begin(), options_.end());
    return Run(args);
  }

  // Maps a 1-based index to its entry; anything outside 1..count throws, so At(0) throws even on a
  // non-empty list.
  AddIn& At(int index) {
    if (index < 1 || index > static_cast<int>(addIns_.size()))
      throw SpreadsheetError("Ungültiger Index " + std::to_string(index));
    return addIns_[index - 1];
  }

  std::string program_;
  std::vector<std::string> options_;
  fs::path store_;
  std::vector<AddIn> addIns_;
  // Identifiers of deployed extensions, as last listed by Start or changed by SetAddInInstalled.
  std::set<std::string> deployed_;
};

}  // namespace

Spreadsheet& Spreadsheet::Default() {
  static LibreOfficeSpreadsheet spreadsheet;
  return spreadsheet;
}

}  // namespace platform
