// The text of the error report: the header from its template, the system-error line, the ADO
// block, one call-stack line per handler with its parameter values, the environment, the
// released objects and the outcome of the rollback and close attempts.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "db/ado.h"
#include "db/connection_string.h"
#include "dbtools/common/errmgr.h"
#include "dbtools/common/errmgr_internal.h"
#include "platform/clock.h"
#include "platform/system_info.h"
#include "runtime/text.h"

namespace errmgr::internal {
namespace {

using runtime::AppError;
using runtime::Variant;
using runtime::VarType;

// Like 0, this code gives no API error line.
constexpr std::int32_t kNoSystemError = 203;
// Call-stack lines shorter than this many code points are padded with '-' up to it.
constexpr std::size_t kCallStackWidth = 65;
// A value longer than this many code points, or one holding a line break, leaves the call-stack
// line and goes into a "Value Of" block.
constexpr std::size_t kMaxInlineValue = 40;
// At most this many code points of the system error text are kept.
constexpr std::size_t kMaxSystemText = 512;

// Placeholders are %name%; "%nl%" becomes CR LF. Every placeholder is filled in by Header.
constexpr const char* kHeaderTemplate =
    "%nl%  Datum/Zeit   : %Time% %nl%  Anwendung    : %App% v%Ver% %nl%  ADO-Version  : "
    "%ADOVersion% %nl%  Computer     : %Comp% [OS# %sys-os%]%nl%  Angemeldet   : %curruser% "
    "%nl%  WinDir       : %windir% %nl%  TempDir      : %tempdir% %nl%  Auflösung    : "
    "%sys-resol% %nl%  RAM          : %sys-ram% MB RAM, %sys-ramfree% MB RAM free %nl%  Free "
    "on disk : %sys-freemb% MB %nl%  Methode      : %MethodName% %nl%  Nummer       : %ErrNum% "
    "(Hex %ErrHex%) %ErrNumRel1% %nl%  Quelle       : %Source% %nl%  Beschreibung : %Descr%%nl%";

// A blank-only list gives no names. Otherwise each comma starts a new trimmed name, so "a, b"
// gives a and b, and "a,," gives a and two empty names.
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

// Prints the low 32 bits as unsigned upper-case hex with no leading zeros: -2147216306 gives
// 8004144E, and 5198 gives 144E.
std::string Hex32(std::int64_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(static_cast<std::uint32_t>(value)));
  return buf;
}

std::string WholeMB(double mb) {
  // The negated test also turns NaN into "?".
  if (!(mb >= 0)) return "?";  // the platform gives -1 for what it cannot read
  // Rounds half to even: the fixture's 1234.5 becomes 1234, 8000.4 becomes 8000 and 2000.6 becomes
  // 2001.
  return runtime::FormatNumber(runtime::RoundHalfEven(mb));
}

void AppendLine(const std::string& line) {
  auto& r = Report();
  r.text += line;
  r.text += kCrLf;
}

// --- value texts ------------------------------------------------------------------------------

std::string ValueText(const Variant& v) {
  // Dates and strings are put in apostrophes, and objects show their type name in braces. A type
  // not listed, or a conversion that throws, falls through to "{?}".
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
  // The caller passes a text that begins with "'<". Both apostrophes are removed before the text
  // is cut.
  std::string xml = quoted.substr(1);
  if (!xml.empty() && xml.back() == '\'') xml.pop_back();
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // A new piece begins at each '<' after the first character, so text between tags stays with the
  // tag before it.
  while (start < xml.size()) {
    auto next = xml.find('<', start + 1);
    pieces.push_back(xml.substr(start, next == std::string::npos ? next : next - start));
    if (next == std::string::npos) break;
    start = next;
  }
  std::string out;
  int level = 0;
  // A closing tag steps out one level before it is printed, and an opening tag that is not
  // self-closing steps in after it. For example, <a><b/></a> becomes "<a>", "  <b/>", "</a>".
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
  auto& r = Report();
  std::string list;
  // A value without a name is listed alone. Values beyond the names get no name.
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string name = i < names.size() ? names[i] : std::string();
    std::string text = ValueText(values[i]);
    if (name.rfind("xml", 0) == 0 && text.rfind("'<", 0) == 0) text = XmlLayout(text);
    // The block gets a six-blank indent on every line. Blocks wait in longValues, separated by CR
    // LF, until FlushLongValues writes them under the current line.
    if (runtime::CodePointCount(text) > kMaxInlineValue ||
        text.find_first_of("\r\n") != std::string::npos) {
      if (!r.longValues.empty()) r.longValues += kCrLf;
      r.longValues += "    Value Of " + name + ":" + kCrLf + "      " +
                      ReplaceAll(CrLf(text), kCrLf, std::string(kCrLf) + "      ");
      text = "{Text}";
    }
    if (!list.empty()) list += ", ";
    list += name.empty() ? text : name + "=" + text;
  }
  return list;
}

void FlushLongValues() {
  auto& r = Report();
  if (r.longValues.empty()) return;
  // Called after the call-stack or Env line, so that each "Value Of" block follows the line whose
  // "{Text}" it stands for.
  AppendLine(r.longValues);
  r.longValues.clear();
}

// --- header, system error, connection ---------------------------------------------------------

std::string StateText(int state) {
  // Any other state is "adStateOpen" followed by its other flags, e.g. "adStateOpen +
  // adStateExecuting".
  if (state == db::adStateClosed) return "adStateClosed";
  std::string text = (state & db::adStateOpen) ? "adStateOpen" : "";
  if (state & db::adStateConnecting) text += " + adStateConnecting";
  if (state & db::adStateExecuting) text += " + adStateExecuting";
  if (state & db::adStateFetching) text += " + adStateFetching";
  return text;
}

std::string AdoVersion() {
  auto& h = GetHost();
  // A missing function, one that throws, or an empty answer each give "?".
  std::string v = ValueOr([&] { return h.adoVersion ? h.adoVersion() : std::string("?"); }, "?");
  return v.empty() ? "?" : v;
}

std::string Header(const std::string& methodName, const AppError& error) {
  auto& h = GetHost();
  // The template's '%' signs are swapped for a control character first. A value put in early, such
  // as a method name or description that contains "%Time%", then is not matched by a later put;
  // the swap is reversed at the end.
  std::string text = ReplaceAll(kHeaderTemplate, "%", "\x08");
  auto put = [&](const char* name, const std::string& value) {
    text = ReplaceAll(text, std::string("\x08") + name + "\x08", value);
  };
  // Each value is gathered on its own. A missing SystemInfo throws inside ValueOr and leaves only
  // that field at its fallback.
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
  put("ADOVersion", AdoVersion());
  const std::int64_t number = error.number;
  put("ErrNum", std::to_string(number));
  put("ErrHex", Hex32(number));
  // For -2147216306 the difference is 5198, giving " = vbObjErr + 5198 (Hex 144E)". Differences
  // above INT32_MAX leave the suffix empty.
  const std::int64_t relative = number - runtime::kObjectErrorBase;
  put("ErrNumRel1", relative > INT32_MAX ? std::string()
                                         : " = vbObjErr + " + std::to_string(relative) + " (Hex " +
                                               Hex32(relative) + ")");
  put("Source", error.source);
  put("Descr", error.description);
  return ReplaceAll(text, "\x08", "%");
}

void AppendSystemErrorLine(std::int32_t code) {
  // CR, LF and NUL bytes are dropped, so the fixture's "Datei nicht\r\ngefunden" becomes "Datei
  // nichtgefunden".
  if (code == 0 || code == kNoSystemError) return;
  auto& h = GetHost();
  std::string message = ValueOr([&] { return Need(h.system).SystemErrorText(code); }, "");
  std::string clean;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < message.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(message[i]);
    if (c == '\r' || c == '\n' || c == 0) continue;
    // Only bytes that do not have the 10xxxxxx pattern count as characters. Their 513th character
    // stops the copy, so a multibyte character is never cut apart.
    if ((c & 0xC0) != 0x80 && ++chars > kMaxSystemText) break;
    clean += message[i];
  }
  AppendLine("  API Error: (" + std::to_string(code) + ") " + clean);
}

void AppendAdoBlock(const ReportedConnection& reported) {
  const std::shared_ptr<db::Connection>& cn = reported.cn;
  // Without a connection there is no ADO block at all.
  if (!cn) return;
  AppendLine("  ADO Info: ");
  AppendLine("    ADO Version:   " + AdoVersion());
  AppendLine("    DbObject:      " + reported.objectType +
             (reported.fromKept ? " (Connection wurde intern gesichert)" : ""));
  // A password never goes into a report file.
  AppendLine("    Conn. String: '" +
             ValueOr([&] { return db::WithoutPasswords(cn->ConnectionString()); }, "") + "'");
  AppendLine("    Conn. State:   " + ValueOr([&] { return StateText(cn->State()); }, ""));
  // A failure part way through the error list keeps the lines already written.
  Tolerant([&] {
    for (const auto& e : cn->Errors()) AppendLine("    Error:         " + e.description);
  });
}

// Turns one attempt into the suffix of its report line. Any kind of exception counts as a failure,
// with the text it carries when it has one.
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

}  // namespace

// A function-local static, built on first use and shared by every part of the report.
ReportState& Report() {
  static ReportState state;
  return state;
}

void ResetReport() { Report() = ReportState{}; }

ReportedConnection FindConnection(const std::shared_ptr<runtime::Object>& dbObject) {
  ReportedConnection r;
  // An object given to ErrorIn wins over the kept connection, even one that is neither a
  // Connection nor a Recordset; such an object yields its type name but no connection. A failure
  // leaves the defaults "Nothing" and no connection.
  Tolerant([&] {
    if (dbObject) {
      r.objectType = dbObject->TypeName();
      if (auto c = std::dynamic_pointer_cast<db::Connection>(dbObject)) {
        r.cn = c;
      } else if (auto rs = std::dynamic_pointer_cast<db::Recordset>(dbObject)) {
        r.cn = rs->ActiveConnection();
      }
    } else if (auto& kept = Released().kept) {
      r.cn = kept;
      r.fromKept = true;
    }
  });
  return r;
}

void AppendHandlerPart(const std::string& method, const Values& values, const std::string& envNames,
                       const Values& envValues, const ReportedConnection& reported) {
  auto& r = Report();
  const AppError& error = Errors().saved;
  std::string methodName = method;
  std::vector<std::string> names;
  // "Mod.Proc(a,b)" gives "Mod.Proc" and the names a and b; pop_back drops the closing
  // parenthesis. Without a parenthesis there are no names.
  Tolerant([&] {
    auto paren = method.find('(');
    if (paren != std::string::npos) {
      methodName = method.substr(0, paren);
      std::string inner = method.substr(paren + 1);
      if (!inner.empty()) inner.pop_back();
      names = SplitNames(inner);
    }
    r.lastMethod = methodName;
  });
  // Only the first handler to report, the innermost one, writes the header, the system error line
  // and the ADO block. The handlers after it add just their call-stack line and what follows it.
  if (!r.inProgress) {
    r.inProgress = true;
    Tolerant([&] { r.text = Header(methodName, error); });
    Tolerant([&] { AppendSystemErrorLine(error.lastDllError); });
    Tolerant([&] { AppendAdoBlock(reported); });
  }
  Tolerant([&] {
    // The line number comes from the saved error, which a numbered procedure sets before calling
    // ErrorIn.
    std::string line = "  Call Stack: " + methodName + "(" + ParameterList(names, values) + ")";
    if (error.line != 0) line += "  in Zeile " + std::to_string(error.line);
    line += " ";
    const std::size_t length = runtime::CodePointCount(line);
    // For example, "  Call Stack: m.P() " is 20 code points, so 45 dashes are added.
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
    auto& released = Released().names;
    if (released.empty()) return;
    AppendLine("    Released Objects: " + released);
    // Cleared once written, so the released objects are listed under a single handler.
    released.clear();
  });
}

void ApplyConnectionFlags(std::int32_t flags, const std::shared_ptr<db::Connection>& cn) {
  // A rollback is attempted even with no connection; that case is reported as a failed attempt.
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
      // Closing is attempted, and reported, only while the connection is not closed.
      if (cn && cn->State() != db::adStateClosed)
        AppendLine("    Connection: Versuche zu schließen " + Outcome([&] { cn->Close(); }));
    });
  }
}

}  // namespace errmgr::internal
