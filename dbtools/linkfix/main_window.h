#pragma once
// frmMain: the model of the window of Linkfix, free of toolkit types. It holds what the window
// shows (hint, base address, captions) and carries out its events; the Qt view and the console
// view render it and forward the user's input.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "dbtools/linkfix/services.h"

namespace dbtools {
class UndoFile;
}

namespace linkfix {

inline constexpr const char* kCaption = "Kalivo Pelisto URL Korrektur";
// "&" marks the access key (Alt+B moves to the text box).
inline constexpr const char* kHeaderText = "&Basis-URL Ihres Pelisto-Hauptsystems:";
inline constexpr const char* kOkText = "OK";
inline constexpr const char* kCancelText = "Abbrechen";

// Position and size of a control in twips (15 twips = 1 pixel at 96 dpi); the three labelled
// controls lie inside fraURL, their positions count from its corner.
struct ControlPlace {
  int left, top, width, height;
};
inline constexpr ControlPlace kFormSize{0, 0, 9825, 4860};  // the client area
inline constexpr ControlPlace kFraURL{60, 60, 9495, 4035};
inline constexpr ControlPlace kLblHint{180, 240, 9075, 3495};
inline constexpr ControlPlace kLblHeader{180, 3240, 8835, 195};
inline constexpr ControlPlace kTxtBaseURL{180, 3480, 9075, 375};
inline constexpr ControlPlace kCmdOk{120, 4260, 1365, 375};
inline constexpr ControlPlace kCmdCancel{1560, 4260, 1365, 375};

// The base address as the correction uses it, from the text the user gave: blanks around it
// dropped and a final "/" added (the placeholder is followed by a path). When the text cannot
// be the address of a Pelisto server (empty, blanks only, or not beginning with http:// or
// https:// followed by a host), `problem` holds the German message and `address` is empty:
// replacing the placeholder by such a text would break every link for good.
struct BaseUrlCheck {
  std::string address;
  std::string problem;
};
BaseUrlCheck CheckBaseUrl(const std::string& text);

// Where the window learns that the model changed; called inside the model's event methods.
class frmMainView {
 public:
  virtual ~frmMainView() = default;
  virtual void StateChanged() {}    // hint or base address changed
  virtual void CloseRequested() {}  // the window is to be unloaded
};

class frmMain {
 public:
  explicit frmMain(LinkfixServices services);

  void SetView(frmMainView* view) { view_ = view; }

  // --- events -------------------------------------------------------------------------------
  void Form_Load();        // hint and the base address found on this machine
  // Corrects the links with the text box's address, then closes. An address CheckBaseUrl
  // refuses is shown as a warning and the window stays, with nothing changed.
  void cmdOk_Click();
  void cmdCancel_Click();  // also Escape and the window's close button: closes without changes
  void SetBaseUrlText(const std::string& text);  // the user edits txtBaseURL

  // --- what the window shows ----------------------------------------------------------------
  const std::string& Hint() const { return hint_; }            // lblHint (line breaks CR LF)
  const std::string& BaseUrlText() const { return baseUrl_; }  // txtBaseURL

  // --- how it ended -------------------------------------------------------------------------
  bool Closed() const { return closed_; }
  // The number of links changed, once a correction has run to its end.
  const std::optional<std::int32_t>& CorrectedCount() const { return corrected_; }
  // Whether an error box was shown (a failed load, correction or backup copy).
  bool ErrorShown() const { return errorShown_; }
  // The backup copy made before the last correction; "" when none was made.
  const std::string& BackupPath() const { return backupPath_; }
  // The undo file written before the last correction of a server database; "" when none.
  const std::string& UndoPath() const { return undoPath_; }

 private:
  // Copies a file database before it is changed, or opens the undo file (`undo`) for a server
  // database. Returns false (after a warning) when neither can be made.
  bool BackupBeforeCorrection(const db::ConnectionTarget& database,
                              std::unique_ptr<dbtools::UndoFile>& undo);
  void Close();
  void Notify();

  LinkfixServices s_;
  frmMainView* view_ = nullptr;
  std::string hint_;
  std::string baseUrl_;
  bool closed_ = false;
  bool errorShown_ = false;
  std::optional<std::int32_t> corrected_;
  std::string backupPath_;
  std::string undoPath_;
};

}  // namespace linkfix
