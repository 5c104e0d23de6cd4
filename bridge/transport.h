#pragma once
// The transport of the bridge: one connection to a VELMORA task through the transfer library,
// the task number kept in the registry, whole operations serialised by the client mutex, and the
// command vocabulary of the data layer ($PLD, $LCK, field requests, $IPN, $END).
//
// Every failure is raised as runtime::AppError with the source "VL2KA.DLL". Operations that open
// an exclusive section release it exactly once on every path (the client mutex is recursive, so
// nested sections must balance), and an error leaves the section with its number, text and source
// unchanged.
//
// A host that stops answering (error 11) is let go: once the last open section has been
// released the transport detaches, so that the next call attaches afresh, to a restarted host.

#include <cstdint>
#include <memory>
#include <string>

#include "bridge/xswap_port.h"
#include "platform/registry.h"

namespace bridge {

inline constexpr const char* kErrorSource = "VL2KA.DLL";

// Raises error `number` of the bridge with its text ("Fehler <detail>: ..." for 17).
[[noreturn]] void RaiseBridgeError(std::int32_t number, const std::string& detail = {});

// The registry helpers: Software\VELMORA Duzazevozerevu\<subkey> under HKEY_CURRENT_USER (for
// reading, HKEY_LOCAL_MACHINE only when the per-user key cannot be opened).
class BridgeSettings {
 public:
  // `registry` must outlive the settings (Registry::Default() lives as long as the process).
  explicit BridgeSettings(const platform::Registry& registry) : registry_(registry) {}
  // REG_SZ up to its first NUL, REG_DWORD as decimal text, else "".
  std::string Read(const std::string& subkey, const std::string& name) const;
  // 0 written, -1 failed.
  int Write(const std::string& subkey, const std::string& name, std::int32_t value) const;

 private:
  const platform::Registry& registry_;
};

class clsVlXswap {
 public:
  clsVlXswap(std::unique_ptr<XswapPort> port, BridgeSettings settings);

  // Task number from the registry value Kalivo\ServerTaskNr (13 when it is not a number).
  void initTaskNumber();
  // Selects a task (0..1023, else 10); another number than the current one detaches first; the
  // number is stored in the registry (6 when that fails).
  void SetVelmoraTask(std::int16_t task);
  std::int16_t VelmoraTask() const { return task_; }
  bool Connected() const { return connected_; }

  void Terminate();
  // Takes the client mutex (error 23 when it cannot). A mutex that comes abandoned by a client
  // that died in its section (the library has drained that client's exchange) is given back
  // once and taken afresh; the caller owns it exactly once when this returns, and not at all
  // when it raises.
  void ExklusivSetzen();
  void NichtExklusivSetzen();

  void LoadPatient(std::int32_t patient, std::int32_t practice);
  void LockPatient();
  std::string FeldLaden(const std::string& feldID);
  std::string IPliste(const std::string& nameVname);
  void DDEend();

  // Releases the client mutex ignoring any failure, for handlers that pass an error on. Without a
  // connection there is nothing this process could hold.
  void ReleaseQuietly();

  const BridgeSettings& Settings() const { return settings_; }

 private:
  void Connect();
  // Raises error 11 and marks the host as lost (detach when no section is open any more).
  [[noreturn]] void HostLost();
  void SectionReleased();
  void Send(const std::string& command);
  std::string Receive();
  // Runs `body` inside an exclusive section; on an error the section is released once and the
  // error passes on unchanged.
  template <typename Body>
  auto Exclusive(Body&& body);

  std::unique_ptr<XswapPort> port_;
  BridgeSettings settings_;
  std::u16string receiveBuffer_;
  bool connected_ = false;
  bool hostLost_ = false;
  int sections_ = 0;  // exclusive sections this transport holds open
  std::int16_t task_ = -1;
};

}  // namespace bridge
