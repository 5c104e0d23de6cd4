#include "dbtools/common/errmgr.h"

#include <cstdio>
#include <exception>
#include <new>
#include <utility>

#include "db/ado.h"
#include "dbtools/common/string_tools.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/install_layout.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "runtime/text.h"

namespace errmgr {
namespace {

using runtime::AppError;
using runtime::Variant;
using runtime::VarType;

constexpr const char* kCrLf = "\r\n";
constexpr std::int32_t kErrInternal = 51;  // "Interner Fehler": a failure that is no AppError
constexpr std::int32_t kNoSystemError = 203;
constexpr std::size_t kCallStackWidth = 65;
constexpr std::size_t kMaxInlineValue = 40;
constexpr std::size_t kMaxSystemText = 512;

constexpr const char* kHeaderTemplate =
    "%nl%  Datum/Zeit   : %Time% %nl%  Anwendung    : %App% v%Ver% %nl%  ADO-Version  : "
    "%ADOVersion% %nl%  Computer     : %Comp% [OS# %sys-os%]%nl%  Angemeldet   : %curruser% "
    "%nl%  WinDir       : %windir% %nl%  TempDir      : %tempdir% %nl%  Auflösung    : "
    "%sys-resol% %nl%  RAM          : %sys-ram% MB RAM, %sys-ramfree% MB RAM free %nl%  Free "
    "on disk : %sys-freemb% MB %nl%  Methode      : %MethodName% %nl%  Nummer       : %ErrNum% "
    "(Hex %ErrHex%) %ErrNumRel1% %nl%  Quelle       : %Source% %nl%  Beschreibung : %Descr%%nl%";

struct State {
  AppError current;
  AppError saved;
  bool savedFlag = false;
  std::string report;
  bool inProgress = false;
  std::uint64_t completed = 0;
  std::string lastMethod;
  std::string longValues;
  std::string released;
  std::shared_ptr<db::Connection> kept;
  std::string messages;
  std::shared_ptr<IMessageProvider> provider;
  // Warning settings.
  bool warningsRead = false;
  bool warningsLogged = true;
  bool warningsShown = false;
  // ReleaseObjects keeps the current error across the release.
  AppError releaseCopy;
  bool releaseKeptConnection = false;
};

State& S() {
  static State state;
  return state;
}

// Runs one step of the report whose failure must not disturb the error being reported.
template <class F>
void Tolerant(F&& step) noexcept {
  try {
    step();
  } catch (...) {  // a report step that fails leaves its part out; the error stays the same
  }
}

template <class F>
std::string ValueOr(F&& get, std::string fallback) noexcept {
  try {
    return get();
  } catch (...) {  // a value that cannot be gathered shows as the fallback
    return fallback;
  }
}

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
  if (what.empty()) return text;
  std::size_t pos = 0;
  while ((pos = text.find(what, pos)) != std::string::npos) {
    text.replace(pos, what.size(), with);
    pos += with.size();
  }
  return text;
}

std::vector<std::string> SplitNames(const std::string& names) {
  std::vector<std::string> out;
  if (runtime::Trim(names, runtime::kBlank).empty()) return out;
  std::size_t start = 0;
  while (true) {
    auto pos = names.find(',', start);
    out.push_back(runtime::Trim(names.substr(start, pos == std::string::npos ? pos : pos - start),
                                runtime::kBlank));
    if (pos == std::string::npos) return out;
    start = pos + 1;
  }
}

// Every line break (CR LF, LF, CR) as CR LF.
std::string CrLf(const std::string& text) { return runtime::NormalizeLineBreaks(text, kCrLf); }

std::string Hex32(std::int64_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(static_cast<std::uint32_t>(value)));
  return buf;
}

std::string WholeMB(double mb) {
  if (!(mb >= 0)) return "?";  // the platform gives -1 for what it cannot read
  return runtime::FormatNumber(runtime::RoundHalfEven(mb));
}

void AppendLine(const std::string& line) {
  auto& s = S();
  s.report += line;
  s.report += kCrLf;
}

// The exception being handled, if any, becomes the current error.
void TakeCurrentException() noexcept {
  auto ex = std::current_exception();
  if (!ex) return;
  auto& s = S();
  try {
    std::rethrow_exception(ex);
  } catch (const AppError& e) {
    s.current = e;
  } catch (const std::bad_alloc&) {
    s.current = AppError(runtime::kErrOutOfMemory);
  } catch (const std::exception& e) {
    s.current = AppError(kErrInternal, e.what());
  } catch (...) {
    s.current = AppError(kErrInternal, "Unbekannter Fehler");
  }
}

// --- value texts ------------------------------------------------------------------------------

std::string ValueText(const Variant& v) {
  try {
    switch (v.Type()) {
      case VarType::Empty: return "{Empty}";
      case VarType::Null: return "{Null}";
      case VarType::Integer:
      case VarType::Long:
      case VarType::LongLong:
      case VarType::Single:
      case VarType::Double:
      case VarType::Currency:
      case VarType::Boolean:
      case VarType::Byte: return v.ToString();
      case VarType::Date:
      case VarType::String: return "'" + v.ToString() + "'";
      case VarType::Object: return "{" + v.TypeName() + "}";
    }
  } catch (...) {  // any value that cannot be shown gives "{?}"
  }
  return "{?}";
}

// An XML text in apostrophes, one tag per line, two blanks per nesting level.
std::string XmlLayout(const std::string& quoted) {
  std::string xml = quoted.substr(1);
  if (!xml.empty() && xml.back() == '\'') xml.pop_back();
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start < xml.size()) {
    auto next = xml.find('<', start + 1);
    pieces.push_back(xml.substr(start, next == std::string::npos ? next : next - start));
    if (next == std::string::npos) break;
    start = next;
  }
  std::string out;
  int level = 0;
  for (const auto& piece : pieces) {
    const bool closing = piece.rfind("</", 0) == 0;
    if (closing && level > 0) --level;
    if (!out.empty()) out += kCrLf;
    out += std::string(static_cast<std::size_t>(level) * 2, ' ') + piece;
    if (!closing && piece.rfind("<", 0) == 0 && piece.find("/>") == std::string::npos) ++level;
  }
  return out;
}

// "name=value, value, ..." for the call-stack and environment lines; long values go to the
// long-values buffer as "Value Of" blocks and show as "{Text}".
std::string ParameterList(const std::vector<std::string>& names, const Values& values) {
  auto& s = S();
  std::string list;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string name = i < names.size() ? names[i] : std::string();
    std::string text = ValueText(values[i]);
    if (name.rfind("xml", 0) == 0 && text.rfind("'<", 0) == 0) text = XmlLayout(text);
    if (runtime::CodePointCount(text) > kMaxInlineValue ||
        text.find_first_of("\r\n") != std::string::npos) {
      if (!s.longValues.empty()) s.longValues += kCrLf;
      s.longValues += "    Value Of " + name + ":" + kCrLf + "      " +
                      ReplaceAll(CrLf(text), kCrLf, std::string(kCrLf) + "      ");
      text = "{Text}";
    }
    if (!list.empty()) list += ", ";
    list += name.empty() ? text : name + "=" + text;
  }
  return list;
}

void FlushLongValues() {
  auto& s = S();
  if (s.longValues.empty()) return;
  AppendLine(s.longValues);
  s.longValues.clear();
}

// --- report parts -----------------------------------------------------------------------------

std::string StateText(int state) {
  if (state == db::adStateClosed) return "adStateClosed";
  std::string text = (state & db::adStateOpen) ? "adStateOpen" : "";
  if (state & db::adStateConnecting) text += " + adStateConnecting";
  if (state & db::adStateExecuting) text += " + adStateExecuting";
  if (state & db::adStateFetching) text += " + adStateFetching";
  return text;
}

// The connection string as the report shows it: a password never goes into a report file.
std::string WithoutSecrets(const std::string& cs) {
  std::string out;
  std::size_t start = 0;
  while (start <= cs.size()) {
    auto end = cs.find(';', start);
    std::string entry = cs.substr(start, end == std::string::npos ? end : end - start);
    auto eq = entry.find('=');
    if (eq != std::string::npos) {
      std::string key = runtime::ToLowerText(runtime::Trim(entry.substr(0, eq), runtime::kBlank));
      if (key == "password" || key == "pwd" || key == "jet oledb:database password")
        entry = entry.substr(0, eq + 1) + "***";
    }
    out += entry;
    if (end == std::string::npos) break;
    out += ';';
    start = end + 1;
  }
  return out;
}

// A facility of the host, or an error that the report turns into "?" or "".
template <class T>
T& Need(T* facility) {
  if (facility == nullptr) throw AppError(runtime::kErrObjectNotSet);
  return *facility;
}

std::string Host_AdoVersion() {
  auto& h = GetHost();
  std::string v = ValueOr([&] { return h.adoVersion ? h.adoVersion() : std::string("?"); }, "?");
  return v.empty() ? "?" : v;
}

std::string Header(const std::string& methodName) {
  auto& s = S();
  auto& h = GetHost();
  std::string text = ReplaceAll(kHeaderTemplate, "%", "\x08");
  auto put = [&](const char* name, const std::string& value) {
    text = ReplaceAll(text, std::string("\x08") + name + "\x08", value);
  };
  auto system = [&]() -> platform::SystemInfo& { return Need(h.system); };
  put("nl", kCrLf);
  put("MethodName", methodName);
  put("Comp", ValueOr([&] { return system().ComputerName(); }, ""));
  put("sys-os", ValueOr([&] { return std::to_string(system().OsCode()); }, "?"));
  put("curruser", ValueOr([&] { return system().UserName(); }, ""));
  put("sys-resol", ValueOr([&] { return system().ScreenResolutionText(); }, ""));
  put("windir", ValueOr([&] { return system().WindowsFolder(); }, ""));
  put("tempdir", ValueOr([&] { return system().TempFolder(); }, ""));
  // The counterpart of drive "C:\" is the root file system.
  put("sys-freemb", ValueOr([&] { return WholeMB(system().FreeDiskMB("/")); }, "?"));
  put("sys-ram", ValueOr([&] { return WholeMB(system().InstalledMemoryMB()); }, "?"));
  put("sys-ramfree", ValueOr([&] { return WholeMB(system().FreeMemoryMB()); }, "?"));
  put("Time", ValueOr(
                  [&] {
                    const double now = Need(h.clock).Now();
                    return runtime::FormatDate(now, "dd.mm.yyyy") + " um " +
                           runtime::FormatDate(now, "hh:nn:ss") + " Uhr";
                  },
                  ""));
  put("App", ValueOr([&] { return system().ExecutableName(); }, ""));
  put("Ver", h.programVersion);
  put("ADOVersion", Host_AdoVersion());
  const std::int64_t number = s.saved.number;
  put("ErrNum", std::to_string(number));
  put("ErrHex", Hex32(number));
  const std::int64_t relative = number - runtime::kObjectErrorBase;
  put("ErrNumRel1", relative > INT32_MAX ? std::string()
                                         : " = vbObjErr + " + std::to_string(relative) + " (Hex " +
                                               Hex32(relative) + ")");
  put("Source", s.saved.source);
  put("Descr", s.saved.description);
  return ReplaceAll(text, "\x08", "%");
}

void AppendSystemErrorLine() {
  auto& s = S();
  const std::int32_t code = s.saved.lastDllError;
  if (code == 0 || code == kNoSystemError) return;
  auto& h = GetHost();
  std::string message = ValueOr([&] { return Need(h.system).SystemErrorText(code); }, "");
  std::string clean;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < message.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(message[i]);
    if (c == '\r' || c == '\n' || c == 0) continue;
    if ((c & 0xC0) != 0x80 && ++chars > kMaxSystemText) break;
    clean += message[i];
  }
  AppendLine("  API Error: (" + std::to_string(code) + ") " + clean);
}

void AppendAdoBlock(const std::shared_ptr<db::Connection>& cn, const std::string& objectType,
                    bool fromKept) {
  if (!cn) return;
  AppendLine("  ADO Info: ");
  AppendLine("    ADO Version:   " + Host_AdoVersion());
  AppendLine("    DbObject:      " + objectType +
             (fromKept ? " (Connection wurde intern gesichert)" : ""));
  AppendLine("    Conn. String: '" +
             ValueOr([&] { return WithoutSecrets(cn->ConnectionString()); }, "") + "'");
  AppendLine("    Conn. State:   " + ValueOr([&] { return StateText(cn->State()); }, ""));
  Tolerant([&] {
    for (const auto& e : cn->Errors()) AppendLine("    Error:         " + e.description);
  });
}

std::string Outcome(const std::function<void()>& attempt) {
  try {
    attempt();
    return " (erfolgreich)";
  } catch (const AppError& e) {
    return " (fehlgeschlagen: '" + e.description + "')";
  } catch (const std::exception& e) {
    return std::string(" (fehlgeschlagen: '") + e.what() + "')";
  } catch (...) {
    return " (fehlgeschlagen: '')";
  }
}

// --- host defaults ----------------------------------------------------------------------------

Host& HostStorage() {
  static Host host = MakeDefaultHost();
  return host;
}

}  // namespace

Host& GetHost() { return HostStorage(); }

void ResetHost() { HostStorage() = MakeDefaultHost(); }

void ResetState() { S() = State{}; }

runtime::AppError& Err() { return S().current; }
void ClearCurrentError() { S().current = AppError(); }
void CaptureCurrentException() { TakeCurrentException(); }

bool ReportInProgress() { return S().inProgress; }
std::uint64_t CompletedReports() { return S().completed; }

std::string ErrorReport() {
  auto& s = S();
  if (!s.report.empty()) return s.report;
  if (s.inProgress) return s.current.description;
  return {};
}

void SaveError() {
  TakeCurrentException();
  auto& s = S();
  if (s.savedFlag || s.current.number == 0) return;
  s.saved = s.current;
  s.savedFlag = true;
}

void RestoreError() {
  auto& s = S();
  if (!s.savedFlag) return;
  AppError e;
  e.number = s.saved.number;
  e.source = s.saved.source;
  e.description = s.saved.description;
  if (!s.saved.helpContext.empty()) e.helpContext = s.saved.helpContext;
  e.helpFile = s.saved.helpFile;
  s.current = std::move(e);
}

void ClearError() {
  auto& s = S();
  s.saved = AppError();
  s.savedFlag = false;
}

namespace {

// The connection the report describes: the one of the given object, else the one kept by the
// last ReleaseObjects.
struct ReportedConnection {
  std::shared_ptr<db::Connection> cn;
  std::string objectType = "Nothing";
  bool fromKept = false;
};

ReportedConnection FindConnection(const std::shared_ptr<runtime::Object>& dbObject) {
  auto& s = S();
  ReportedConnection r;
  Tolerant([&] {
    if (dbObject) {
      r.objectType = dbObject->TypeName();
      if (auto c = std::dynamic_pointer_cast<db::Connection>(dbObject)) {
        r.cn = c;
      } else if (auto rs = std::dynamic_pointer_cast<db::Recordset>(dbObject)) {
        r.cn = rs->ActiveConnection();
      }
    } else if (s.kept) {
      r.cn = s.kept;
      r.fromKept = true;
    }
  });
  return r;
}

// Adds this handler's part to the report: the header block when the report starts, then the
// call-stack line, long values, the environment and the released objects.
void AppendHandlerPart(const std::string& method, const Values& values, const std::string& envNames,
                       const Values& envValues, const ReportedConnection& r) {
  auto& s = S();
  std::string methodName = method;
  std::vector<std::string> names;
  Tolerant([&] {
    auto paren = method.find('(');
    if (paren != std::string::npos) {
      methodName = method.substr(0, paren);
      std::string inner = method.substr(paren + 1);
      if (!inner.empty()) inner.pop_back();
      names = SplitNames(inner);
    }
    s.lastMethod = methodName;
  });
  if (!s.inProgress) {
    s.inProgress = true;
    Tolerant([&] { s.report = Header(methodName); });
    Tolerant(AppendSystemErrorLine);
    Tolerant([&] { AppendAdoBlock(r.cn, r.objectType, r.fromKept); });
  }
  Tolerant([&] {
    std::string line = "  Call Stack: " + methodName + "(" + ParameterList(names, values) + ")";
    if (s.saved.line != 0) line += "  in Zeile " + std::to_string(s.saved.line);
    line += " ";
    const std::size_t length = runtime::CodePointCount(line);
    if (length < kCallStackWidth) line.append(kCallStackWidth - length, '-');
    AppendLine(line);
  });
  Tolerant(FlushLongValues);
  Tolerant([&] {
    if (runtime::Trim(envNames, runtime::kBlank).empty()) return;
    AppendLine("    Env: " + ParameterList(SplitNames(envNames), envValues));
    FlushLongValues();
  });
  Tolerant([&] {
    if (s.released.empty()) return;
    AppendLine("    Released Objects: " + s.released);
    s.released.clear();
  });
}

// Carries out errRollback, errCloseConnection (each adds its outcome to the report) and
// errMarkHandled.
void ApplyFlags(std::int32_t flags, const std::shared_ptr<db::Connection>& cn) {
  auto& s = S();
  if (flags & errRollback) {
    Tolerant([&] {
      AppendLine("    Connection: Versuche RollbackTransaction " + Outcome([&] {
                   if (!cn) throw AppError(runtime::kErrObjectNotSet);
                   cn->RollbackTrans();
                 }));
    });
  }
  if (flags & errCloseConnection) {
    Tolerant([&] {
      if (cn && cn->State() != db::adStateClosed)
        AppendLine("    Connection: Versuche zu schließen " + Outcome([&] { cn->Close(); }));
    });
  }
  if (flags & errMarkHandled) s.saved.source = "shmErrMgr.ErrorIn";
}

}  // namespace

void ErrorIn(const std::string& method, const Values& values, std::int32_t flags,
             std::shared_ptr<runtime::Object> dbObject, const std::string& envNames,
             const Values& envValues) {
  auto& s = S();
  TakeCurrentException();
  if (s.current.number == 0 && !s.savedFlag) s.current = AppError(kErrLost, kErrLostText);
  SaveError();

  const ReportedConnection reported = FindConnection(dbObject);
  // A user error is a message for the user, not a fault: no report, and no flag is carried out.
  if (IsUserError(s.saved.number)) {
    s.report.clear();
  } else {
    AppendHandlerPart(method, values, envNames, envValues, reported);
    ApplyFlags(flags, reported.cn);
  }

  s.kept.reset();
  RestoreError();
  s.savedFlag = false;

  if (flags & errReraise) {
    AppError again(s.current.number, s.current.description, s.current.source);
    again.helpFile = s.current.helpFile;
    again.helpContext = s.current.helpContext;
    throw again;
  }
  s.inProgress = false;
  ++s.completed;
}

// --- messages ---------------------------------------------------------------------------------

void Check(bool condition, std::int32_t number, const std::string& description,
           const Values& values, const std::string& helpFile, const std::string& helpContext) {
  if (condition) return;
  auto& s = S();
  std::string text = description;
  if (!text.empty() && text[0] == '#' && s.provider) text = s.provider->GetMessage(text);
  text = ReplaceAll(text, "||", kCrLf);
  if (!values.empty()) {
    // One pass, so that "%1" never touches "%12" and an inserted value is never rescanned.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
        std::size_t j = i + 1, n = 0;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9' && n <= values.size())
          n = n * 10 + static_cast<std::size_t>(text[j++] - '0');
        if (n >= 1 && n <= values.size()) {
          out += ValueOr(
              [&] { return values[n - 1].IsNull() ? std::string() : values[n - 1].ToString(); },
              "");
          i = j - 1;
          continue;
        }
      }
      out += text[i];
    }
    text = std::move(out);
  }
  if (number != 0) {
    AppError e(number, text, "shmErrMgr.Check");
    e.helpFile = helpFile;
    e.helpContext = helpContext;
    throw e;
  }
  if (!s.messages.empty()) s.messages += kCrLf;
  s.messages += text;
}

std::string Messages() { return S().messages; }
void Messages(const std::string& messages) { S().messages = messages; }
std::shared_ptr<IMessageProvider> MessageProvider() { return S().provider; }
void MessageProvider(std::shared_ptr<IMessageProvider> provider) {
  S().provider = std::move(provider);
}

void RaiseUserError(std::int32_t messageNumber, const std::string& text, const Values& values) {
  std::string message = text.empty() ? UserMessageText(messageNumber) : text;
  for (std::size_t i = 0; i < values.size() && i < 3; ++i)
    message = ReplaceAll(
        message, "[p" + std::to_string(i + 1) + "]",
        ValueOr([&] { return values[i].IsNull() ? std::string() : values[i].ToString(); }, ""));
  throw AppError(runtime::kObjectErrorBase + 4096 + messageNumber, message, "ErrMgr");
}

// --- releasing objects ------------------------------------------------------------------------

namespace detail {

void ReleaseBegin() {
  auto& s = S();
  s.released.clear();
  s.releaseCopy = s.current;
  s.releaseKeptConnection = false;
}

void ReleaseOne(const std::shared_ptr<runtime::Object>& object) {
  auto& s = S();
  Tolerant([&] {
    if (!s.released.empty()) s.released += ", ";
    s.released += "[" + object->TypeName() + "]";
    if (s.releaseKeptConnection) return;
    if (auto cn = std::dynamic_pointer_cast<db::Connection>(object)) {
      s.kept = cn;
      s.releaseKeptConnection = true;
    } else if (auto rs = std::dynamic_pointer_cast<db::Recordset>(object)) {
      s.kept = rs->ActiveConnection();
      s.releaseKeptConnection = true;
      rs->DetachConnection();
    }
  });
}

void ReleaseEnd() {
  auto& s = S();
  s.current = s.releaseCopy;
}

}  // namespace detail

// --- warnings ---------------------------------------------------------------------------------

namespace {

constexpr const char* kWarningHint =
    "Bitte melden Sie diese Warnung Ihrer Hotline, Sie helfen uns dabei, Produktfehler schneller "
    "zu beheben. Diese Warnhinweise können Sie jederzeit unterdrücken, indem Sie in der Registry "
    "den Schlüsselwert '[REGKEY]' = '0' eintragen.";

std::string ExeName() {
  return ValueOr([&] { return Need(GetHost().system).ExecutableName(); }, "");
}

// The per-user warning setting; a value of another type than text or number counts as missing.
std::optional<std::string> WarningSetting(const std::string& exeName) {
  auto value = Need(GetHost().registry)
                   .ReadValue(platform::HKEY_CURRENT_USER,
                              std::string(kWarningSettingKey) + "\\" + exeName, "message");
  if (!value) return std::nullopt;
  if (auto text = value->AsString()) return text;
  if (auto number = value->AsDword()) return std::to_string(*number);
  return std::nullopt;
}

// The classic Val: the leading number of a text, 0 when there is none.
double LeadingNumber(const std::string& text) {
  std::string t = runtime::Trim(text, runtime::kBlank);
  for (std::size_t n = t.size(); n > 0; --n) {
    double d = 0;
    if (runtime::ParseNumber(t.substr(0, n), d)) return d;
  }
  return 0;
}

void ReadWarningSettings() {
  auto& s = S();
  if (s.warningsRead) return;
  s.warningsRead = true;
  s.warningsLogged = true;
  s.warningsShown = false;
  Tolerant([&] {
    const std::optional<std::string> value = WarningSetting(ExeName());
    s.warningsShown = LeadingNumber(value.value_or("-1")) != 0;
  });
}

}  // namespace

void Assert(bool condition, const std::string& text) {
  if (condition) return;
  WriteWarning(std::string("Eine interne Zusicherung wurde verletzt: ") + kCrLf + text);
}

void WriteWarning(const std::string& text) {
  ReadWarningSettings();
  auto& s = S();
  auto& h = GetHost();
  if (s.warningsLogged) {
    Tolerant([&] {
      const std::string path =
          StringTools::AddBackslash(platform::OwnFilesFolder(Need(h.system), Need(h.files))) +
          ExeName() + ".log";
      platform::WriteWholeFile(Need(h.files), path,
                               Variant::Date(Need(h.clock).Now()).ToString() + ' ' + text + kCrLf,
                               platform::WriteMode::Append);
    });
  }
  if (s.warningsShown) {
    Tolerant([&] {
      const std::string key =
          std::string("HKCU\\") + kWarningSettingKey + "\\" + ExeName() + "\\message";
      platform::Dialogs::Default().MsgBox(text + kCrLf + kCrLf + ReplaceAll(kWarningHint, "[REGKEY]", key),
                           platform::mbExclamation);
    });
  }
}

void DisableWarningLog() {
  auto& s = S();
  if (!s.warningsRead) {
    s.warningsRead = true;
    s.warningsShown = false;
  }
  s.warningsLogged = false;
}

namespace detail {

bool StopOnErrorWith(bool debugSwitch) {
  if (!debugSwitch) return false;  // delivered tools: no prompt and no change of the error state
  auto& s = S();
  SaveError();
  if (!s.savedFlag) return false;
  if (s.saved.helpFile == "NoStop" || IsUserError(s.saved.number)) {
    RestoreError();
    return false;
  }
  const std::string text = "Error: " + s.saved.description +
                           (s.inProgress ? " (weitergereicht)" : "") + kCrLf +
                           "Weiter im Einzelschrittmodus ?" + kCrLf +
                           "JA=Nochmal versuchen, NEIN=zum Aufrufer eine Ebene höher, "
                           "ABBRECHEN=keine weiteren Stops";
  platform::MsgBoxResult answer = platform::mrNo;
  Tolerant([&] {
    answer = platform::Dialogs::Default().MsgBox(text, platform::mbYesNoCancel | platform::mbCritical,
                                  "Stopped on Error");
  });
  if (answer == platform::mrYes) {
    ClearError();
    return true;
  }
  if (answer == platform::mrCancel) s.saved.helpFile = "NoStop";
  RestoreError();
  return false;
}

}  // namespace detail

bool StopOnError() { return detail::StopOnErrorWith(kStopOnErrorEnabled); }

}  // namespace errmgr
