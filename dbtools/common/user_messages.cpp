// Messages for the user: Check, which raises an error or collects its text, the message
// provider for "#" keys, and RaiseUserError with the table of user messages, the texts the
// classic programs kept as string resources numbered message number + 8000. A user error is an
// expected condition the user can mend (a missing setting, a missing file); it gets no error
// report.

#include <cstdint>
#include <string>
#include <utility>

#include "dbtools/common/errmgr.h"
#include "dbtools/common/errmgr_internal.h"

namespace errmgr {
namespace {

using internal::kCrLf;
using internal::ReplaceAll;
using internal::ValueOr;

struct UserMessage {
  std::int32_t resource;  // message number + 8000
  const char* text;
};

constexpr UserMessage kUserMessages[] = {
    {8101,
     "Es ist keine Verbindung zur KALIVO-Datenbank eingerichtet. Bitte geben Sie die Datenbank "
     "mit der Option --db an, setzen Sie die Umgebungsvariable KALIVO_DB oder tragen Sie den "
     "Wert 'ConnectionString' unter 'HKEY_LOCAL_MACHINE\\SOFTWARE\\OV\\KALIVO' ein."},
    {8102, "Die KALIVO-Datenbank '[p1]' (angegeben über [p2]) wurde nicht gefunden."},
};

struct MessageState {
  std::string messages;
  std::shared_ptr<IMessageProvider> provider;
};

MessageState& M() {
  static MessageState state;
  return state;
}

// The text of a value for a message; Null and a value that cannot be shown give "".
std::string MessageValue(const runtime::Variant& value) {
  return ValueOr([&] { return value.IsNull() ? std::string() : value.ToString(); }, "");
}

}  // namespace

void internal::ResetMessages() { M() = MessageState{}; }

void Check(bool condition, std::int32_t number, const std::string& description,
           const Values& values, const std::string& helpFile, const std::string& helpContext) {
  if (condition) return;
  auto& m = M();
  std::string text = description;
  if (!text.empty() && text[0] == '#' && m.provider) text = m.provider->GetMessage(text);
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
          out += MessageValue(values[n - 1]);
          i = j - 1;
          continue;
        }
      }
      out += text[i];
    }
    text = std::move(out);
  }
  if (number != 0) {
    runtime::AppError e(number, text, "shmErrMgr.Check");
    e.helpFile = helpFile;
    e.helpContext = helpContext;
    throw e;
  }
  if (!m.messages.empty()) m.messages += kCrLf;
  m.messages += text;
}

std::string Messages() { return M().messages; }
void Messages(const std::string& messages) { M().messages = messages; }
std::shared_ptr<IMessageProvider> MessageProvider() { return M().provider; }
void MessageProvider(std::shared_ptr<IMessageProvider> provider) {
  M().provider = std::move(provider);
}

void RaiseUserError(std::int32_t messageNumber, const std::string& text, const Values& values) {
  std::string message = text.empty() ? UserMessageText(messageNumber) : text;
  for (std::size_t i = 0; i < values.size() && i < 3; ++i)
    message = ReplaceAll(message, "[p" + std::to_string(i + 1) + "]", MessageValue(values[i]));
  throw runtime::AppError(runtime::kObjectErrorBase + 4096 + messageNumber, message, "ErrMgr");
}

std::string UserMessageText(std::int32_t messageNumber) {
  const std::int64_t resource = static_cast<std::int64_t>(messageNumber) + 8000;
  for (const auto& m : kUserMessages)
    if (m.resource == resource) return m.text;
  return "[Resource missing for Error " + std::to_string(messageNumber) + "]";
}

}  // namespace errmgr
