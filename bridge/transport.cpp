/*
 * Implements the registry settings and the transport over the transfer port. Each command runs its
 * send and receive inside Exclusive, which takes the client mutex through ExklusivSetzen and then
 * gives it back. The release goes through NichtExklusivSetzen on success and through
 * ReleaseQuietly on an AppError. connected_, hostLost_ and sections_ tie these steps together:
 * Send and ExklusivSetzen attach on demand, and HostLost marks the host as lost. Once the host is
 * lost, releasing the last section detaches through Terminate.
 */
#include "bridge/transport.h"

#include "platform/code_page.h"
#include "runtime/app_error.h"
#include "runtime/variant.h"

namespace bridge {
namespace {

// Size of the receive buffer in UTF-16 units. Receive clips any longer reported count to it.
constexpr std::size_t kReceiveBufferUnits = 61440;
// Task numbers run from 0 to kLastTask; a task_ of -1 means none has been selected.
constexpr std::int16_t kLastTask = 1023;
constexpr const char* kSettingsPath = "Software\\VELMORA Duzazevozerevu\\";
constexpr const char* kSubkey = "Kalivo";
constexpr const char* kTaskValue = "ServerTaskNr";

// Texts for the bridge's own error numbers. Any other number gets an empty text, and only 17
// embeds the detail.
std::string ErrorText(std::int32_t number, const std::string& detail) {
  switch (number) {
    case 5: return "Fehler beim Laden von 'ServerTaskNr' aus der Registry";
    case 6: return "Fehler beim Schreiben von 'ServerTaskNr' in die Registry";
    case 10: return "Fehlerhafte Tasknummer";
    case 11: return "Keine Antwort vom VELMORA-Task";
    case 15: return "Patientendaten konnten nicht geladen werden";
    case 16: return "Die Patientendaten sind an einem anderen Platz in Bearbeitung";
    case 17: return "Fehler " + detail + ": Blockieren der Patientendaten fehlgeschlagen";
    case 22: return "Negative Antwortlänge";
    case 23: return "VELMORA exklusiv in Benutzung";
    case 24: return "Freigabe VELMORA fehlgeschlagen";
    default: return "";
  }
}

}  // namespace

void RaiseBridgeError(std::int32_t number, const std::string& detail) {
  throw runtime::AppError(number, ErrorText(number, detail), kErrorSource);
}

// --- registry helpers ---------------------------------------------------------------------------

std::string BridgeSettings::Read(const std::string& subkey, const std::string& name) const {
  const std::string path = kSettingsPath + subkey;
  platform::RegistryKey key;
  // HKEY_LOCAL_MACHINE is tried only when the per-user key cannot be opened, not when the value is
  // missing there.
  if (registry_.OpenKey(platform::HKEY_CURRENT_USER, path, platform::KEY_READ, key) !=
          platform::ERROR_SUCCESS &&
      registry_.OpenKey(platform::HKEY_LOCAL_MACHINE, path, platform::KEY_READ, key) !=
          platform::ERROR_SUCCESS) {
    return "";
  }
  platform::RegistryValue value;
  if (key.QueryValue(name, value) != platform::ERROR_SUCCESS) return "";
  // The value was read into a buffer of 2,048 bytes: longer data counted as a failed query.
  if (value.data.size() > 2048) return "";
  if (value.type == platform::REG_SZ) return value.AsString().value_or("");
  // A DWORD value becomes decimal text, so ServerTaskNr may be stored as either type.
  if (value.type == platform::REG_DWORD) {
    if (auto dword = value.AsDword()) return std::to_string(*dword);
  }
  return "";
}

int BridgeSettings::Write(const std::string& subkey, const std::string& name,
                          std::int32_t value) const {
  platform::RegistryKey key;
  // Writing always goes to HKEY_CURRENT_USER and creates the key when it is missing.
  if (registry_.CreateKey(
          platform::HKEY_CURRENT_USER, "SOFTWARE\\VELMORA Duzazevozerevu\\" + subkey,
          platform::KEY_SET_VALUE | platform::KEY_CREATE_SUB_KEY, key) != platform::ERROR_SUCCESS) {
    return -1;
  }
  // The signed value is stored as its 32-bit pattern, so -1 would become 4294967295.
  const auto dword = platform::RegistryValue::Dword(static_cast<std::uint32_t>(value));
  return key.SetValue(name, dword) == platform::ERROR_SUCCESS ? 0 : -1;
}

// --- transport ----------------------------------------------------------------------------------

clsVlXswap::clsVlXswap(std::unique_ptr<XswapPort> port, BridgeSettings settings)
    : port_(std::move(port)),
      settings_(std::move(settings)),
      receiveBuffer_(kReceiveBufferUnits, u' ') {}

void clsVlXswap::initTaskNumber() {
  // task_ keeps the converted value even when the checks that follow raise 5 for a negative number
  // or 10 for one above 1023.
  task_ = runtime::Variant(settings_.Read(kSubkey, kTaskValue)).ToInteger();
  if (task_ < 0) RaiseBridgeError(5);
  if (task_ > kLastTask) RaiseBridgeError(10);
}

void clsVlXswap::SetVelmoraTask(std::int16_t task) {
  if (task < 0 || task > kLastTask) RaiseBridgeError(10);
  // Switching to another task while attached ends the current conversation first; the same number
  // keeps the connection.
  if (connected_ && task != task_) Terminate();
  task_ = task;
  // The new number stays in task_ even when storing it raises 6.
  if (settings_.Write(kSubkey, kTaskValue, task) != 0) RaiseBridgeError(6);
}

void clsVlXswap::Terminate() {
  port_->EndXswapping();
  connected_ = false;
  hostLost_ = false;
  sections_ = 0;
}

void clsVlXswap::HostLost() {
  hostLost_ = true;
  // Inside a section the mutex must be released first: closing its handle would leave it owned.
  if (sections_ == 0) Terminate();
  RaiseBridgeError(11);
}

// Runs after each successful release. When the host was lost, the release of the last open section
// is what detaches.
void clsVlXswap::SectionReleased() {
  if (sections_ > 0) --sections_;
  if (sections_ == 0 && hostLost_) Terminate();
}

void clsVlXswap::Connect() {
  if (task_ < 0 || task_ > kLastTask) RaiseBridgeError(10);
  // A nonzero result from BeginXswapping means the attach failed, and it is reported as 11.
  if (port_->BeginXswapping(task_) != 0) {
    connected_ = false;
    RaiseBridgeError(11);
  }
  connected_ = true;
}

void clsVlXswap::ExklusivSetzen() {
  if (!connected_) Connect();
  if (port_->SetExcl() == 0) {
    // 0 also when the mutex came abandoned, and then it is ours: a release that succeeds tells.
    if (port_->RstExcl() == 0 || port_->SetExcl() == 0) {
      port_->RstExcl();  // abandoned once more: ours again; else it fails and changes nothing
      RaiseBridgeError(23);
    }
  }
  // sections_ counts only sections actually taken, since every failure above raises before this
  // point.
  ++sections_;
}

void clsVlXswap::NichtExklusivSetzen() {
  if (port_->RstExcl() == 0) RaiseBridgeError(24);
  SectionReleased();
}

void clsVlXswap::ReleaseQuietly() {
  // A failed release is ignored: the error being passed on is the one that counts.
  if (!connected_) return;
  try {
    // A release the port reports as failed leaves sections_ unchanged.
    if (port_->RstExcl() != 0) SectionReleased();
  } catch (const runtime::AppError&) {}
}

void clsVlXswap::Send(const std::string& command) {
  if (!connected_) Connect();
  std::u16string text = platform::Utf8ToUtf16(command);
  text.push_back(u'\0');
  // The count includes the terminating NUL, so "$END" is sent with a count of 5.
  std::int32_t count = static_cast<std::int32_t>(text.size());
  if (port_->SendCmd(text.data(), &count) == 0) HostLost();
}

std::string clsVlXswap::Receive() {
  if (!connected_) RaiseBridgeError(11);
  std::int32_t count = 0;
  // The port sets the count. A negative count raises 22, and a count above 61440 is clipped to the
  // buffer before conversion to UTF-8.
  if (port_->GetRstData(receiveBuffer_.data(), &count) == 0) HostLost();
  if (count < 0) RaiseBridgeError(22);
  const auto length = std::min<std::size_t>(static_cast<std::size_t>(count), receiveBuffer_.size());
  return platform::Utf16ToUtf8(std::u16string_view(receiveBuffer_.data(), length));
}

// Only runtime::AppError triggers the quiet release. A body's result is returned only after the
// section has been given back.
template <typename Body>
auto clsVlXswap::Exclusive(Body&& body) {
  ExklusivSetzen();
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      NichtExklusivSetzen();
    } else {
      auto result = body();
      NichtExklusivSetzen();
      return result;
    }
  } catch (const runtime::AppError&) {
    ReleaseQuietly();
    throw;
  }
}

// Without a positive patient the command is a bare $PLD, and a practice is appended only after a
// patient. For example, 5 and 3 give $PLD5-3, while 5 and 0 give $PLD5.
void clsVlXswap::LoadPatient(std::int32_t patient, std::int32_t practice) {
  Exclusive([&] {
    std::string command = "$PLD";
    if (patient > 0) {
      command += std::to_string(patient);
      if (practice > 0) command += "-" + std::to_string(practice);
    }
    Send(command);
    if (Receive() != "OK") RaiseBridgeError(15);
  });
}

// EAccessLCK means the data is being edited elsewhere (16). Any other reply that is not OK raises
// 17 with the reply as its detail.
void clsVlXswap::LockPatient() {
  Exclusive([&] {
    Send("$LCK");
    const std::string reply = Receive();
    if (reply == "EAccessLCK") RaiseBridgeError(16);
    if (reply != "OK") RaiseBridgeError(17, reply);
  });
}

std::string clsVlXswap::FeldLaden(const std::string& feldID) {
  return Exclusive([&] {
    Send(feldID);
    return Receive();
  });
}

// ENoMatch becomes an empty string, so callers handle "no hits" the same way as an empty reply.
std::string clsVlXswap::IPliste(const std::string& nameVname) {
  return Exclusive([&] {
    Send("$IPN" + nameVname);
    std::string reply = Receive();
    if (reply == "ENoMatch") reply.clear();
    return reply;
  });
}

// The section is opened by hand here because no reply is read and the result of the release is
// ignored. Terminate then resets sections_ to 0 and detaches.
void clsVlXswap::DDEend() {
  ExklusivSetzen();
  try {
    Send("$END");
  } catch (const runtime::AppError&) {
    ReleaseQuietly();
    throw;
  }
  port_->RstExcl();  // its result does not matter: the conversation ends here
  Terminate();
}

}  // namespace bridge
