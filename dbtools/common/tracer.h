#pragma once
// Tracer: the trace file of the link-correction tool (and of any tool that registers one with
// the message box with saved error).
//
// Place: "<folder><name>.trc", with the folder and name given to Initialise (the program's
// folder and the executable's name). When that file cannot be written (a program folder below
// /usr or /opt is not writable for a user), the file goes to "$XDG_STATE_HOME/kalivo/<name>.trc"
// (by default "~/.local/state/kalivo/<name>.trc"). A file larger than 1 MB at Initialise is
// renamed to "<name>.trc.old" (one older generation is kept, the one before it is dropped).
//
// Format: UTF-8 text, one entry per Write, lines ended by LF:
//   2024-03-15 10:30:00 [5] KVDBUTIL modMain.main: No QM Assignments, aborting
// that is date and time, the level in brackets, the category, the method name, ": " and the
// text. Further lines of a text with line breaks follow indented by four blanks. With option
// kBlock (2) the text is a block, such as a saved error report: the entry line ends after the
// method name and the text follows unchanged (line breaks as LF).
//
// Levels: 0 start of a program and errors; 1 results (each change made, summaries); 5 decisions
// and the steps of a run; 6 to 9 finer detail. An entry is written when its level is not above
// the trace level.
//
// Activity: the trace level is the environment variable KALIVO_TRACE: a number 0 to 9, or "off"
// (or a negative number) for no tracing; unset or unreadable, it is 5. IsActive() is true after
// an Initialise that opened the file, with tracing not off.

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class Clock;
class FileSystem;
class SystemInfo;
class WritableFile;
}  // namespace platform

class Tracer {
 public:
  static constexpr int kBlock = 2;

  // `clock` null means the system clock; the file system and the environment (KALIVO_TRACE,
  // XDG_STATE_HOME, HOME) are the platform's Default() unless given.
  explicit Tracer(std::shared_ptr<const platform::Clock> clock = nullptr);
  Tracer(std::shared_ptr<const platform::Clock> clock, platform::FileSystem& files,
         platform::SystemInfo& system);
  ~Tracer();
  Tracer(const Tracer&) = delete;
  Tracer& operator=(const Tracer&) = delete;

  // Opens the trace file for appending; false when tracing is off or no file can be opened.
  bool Initialise(const std::string& category, const std::string& folder, const std::string& name);
  bool IsActive() const;
  int Level() const { return level_; }
  const std::string& FilePath() const { return path_; }

  // Writes one entry when tracing is active and `level` is not above the trace level.
  // `options` 0 is a plain entry, kBlock a block entry (above). Never throws.
  void Write(const std::string& text, int level, const std::string& method, int options = 0);

  // The trace level that KALIVO_TRACE gives: -1 for off, 0 to 9, 5 when unset or unreadable.
  static int LevelFromEnvironment();
  static int LevelFromEnvironment(platform::SystemInfo& system);

 private:
  bool Open(const std::string& path);

  std::shared_ptr<const platform::Clock> clock_;
  platform::FileSystem& files_;
  platform::SystemInfo& system_;
  std::string category_;
  std::string path_;
  std::unique_ptr<platform::WritableFile> file_;
  int level_ = -1;
};
