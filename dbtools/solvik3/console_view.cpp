/*
 * Drives frmMain from a text console. In the interactive loop, one-letter commands are mapped onto
 * the window's click and row-change handlers, and the grid is printed after each change. Three
 * scripted runs serve --run, --repair and --build-reference: each loads the model, ticks rows,
 * runs the checks and turns the outcome into an exit status. A view registers itself with SetView
 * while it works and clears it again, so progress lines and close requests reach it only during
 * that time. Each fg_Click is preceded by fg_RowColChange to the same cell.
 */
#include "dbtools/solvik3/console_view.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <sstream>

#include "runtime/text.h"

namespace solvik3 {

namespace {

// Width is counted in code points, not bytes, so UTF-8 umlauts do not shift columns. A string
// already at or past the width is returned whole, not cut.
std::string Pad(const std::string& s, std::size_t width) {
  std::size_t w = runtime::CodePointCount(s);
  return w >= width ? s : s + std::string(width - w, ' ');
}

// Row numbers of a list such as "3", "3,5" or "3 5"; empty when any item is no number.
std::vector<int> Rows(const std::string& text) {
  std::vector<int> rows;
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, ',')) {
    std::istringstream words(item);
    std::string word;
    while (words >> word) {
      // A sign, a letter or more than four digits empties the whole result, and the four-digit
      // limit keeps std::stoi far from overflow. Examples: "3, 5 7" gives {3,5,7}; "1,,2" gives
      // {1,2}, because the empty item has no words; "3,x" gives {}.
      if (word.find_first_not_of("0123456789") != std::string::npos || word.size() > 4) return {};
      rows.push_back(std::stoi(word));
    }
  }
  return rows;
}

std::int32_t WorstTickedLevel(const frmMain& model) {
  // Starting at trOk makes a run with no ticked row, or no ticked row with a level, map to status
  // 0. Rows without lastLevel are skipped.
  std::int32_t worst = trOk;
  for (int r = 1; r <= model.RowCount(); ++r) {
    const GridRow& row = model.Row(r);
    if (row.tick != 0 && row.lastLevel) worst = std::max(worst, *row.lastLevel);
  }
  return worst;
}

void Load(frmMain& model) {
  // Every mode loads through this helper, so Start always comes before Form_Load.
  model.Start();
  model.Form_Load();
}

}  // namespace

std::string RowLine(const GridRow& row) {
  return row.test + "\t" + (row.tick != 0 ? "1" : "0") + "\t" + row.flags + "\t" + row.status;
}

std::string GridTable(const frmMain& model) {
  // The first column is as wide as the longest test name or its header, whichever is longer.
  std::size_t testWidth = runtime::CodePointCount(kColumnHeaders[0]);
  for (int r = 1; r <= model.RowCount(); ++r)
    testWidth = std::max(testWidth, runtime::CodePointCount(model.Row(r).test));
  std::ostringstream out;
  out << Pad(kColumnHeaders[0], testWidth) << "  " << Pad(kColumnHeaders[1], 8) << "  "
      << Pad(kColumnHeaders[2], 16) << "  " << Pad(kColumnHeaders[3], 14) << "  "
      << kColumnHeaders[4] << "\n";
  // The rule spans testWidth, the fixed widths 8, 16 and 14, four two-blank gaps (8), and 8 more
  // for the last column. For example, testWidth 20 gives 74 dashes.
  out << std::string(testWidth + 8 + 16 + 14 + 8 + 8, '-') << "\n";
  for (int r = 1; r <= model.RowCount(); ++r) {
    const GridRow& row = model.Row(r);
    std::string repair = row.repair;
    // The asterisk marks a repair that is offered as a link; the footer of PrintGrid explains the
    // mark.
    if (!repair.empty() && row.repairLink) repair += " *";
    out << Pad(row.test, testWidth) << "  " << Pad(row.tick != 0 ? "[x]" : "[ ]", 8) << "  "
        << Pad(row.flags, 16) << "  " << Pad(row.status, 14) << "  " << repair;
    // "  <" marks the model's current row.
    out << (r == model.CurrentRow() ? "  <" : "") << "\n";
  }
  return out.str();
}

// ---------------------------------------------------------------------------------------------

ConsoleView::ConsoleView(frmMain& model, std::istream& in, std::ostream& out,
                         std::ostream& progress)
    : model_(model), in_(in), out_(out), progress_(progress) {
  // Registering here and clearing in the destructor ties the model's view to this object's
  // lifetime.
  model_.SetView(this);
}

ConsoleView::~ConsoleView() { model_.SetView(nullptr); }

void ConsoleView::Progress(int n, int m, const std::string& name) {
  progress_ << "Test " << n << " von " << m << ": " << name << std::endl;
}

void ConsoleView::PrintGrid() {
  out_ << "\n" << GridTable(model_);
  out_ << "(* = Reparatur angeboten, Befehl: r NR)\n";
}

void ConsoleView::PrintInfo() {
  if (!model_.Info().empty()) out_ << "\n" << model_.Info() << "\n";
}

void ConsoleView::PrintHelp() {
  out_ << "\nBefehle (eine Zeile je Befehl):\n"
          "  t              Tests durchführen\n"
          "  m NR[,NR...]   Markierung der Zeilen umschalten\n"
          "  a              alle Tests an- oder ausschalten, soweit sinnvoll\n"
          "  r NR           Zeile NR reparieren (wenn eine Reparatur angeboten wird)\n"
          "  i NR           Name und Beschreibung von Test NR zeigen\n"
          "  b              Report anzeigen\n";
  // "s" is listed only while the build button is visible. Execute checks the same condition, so
  // with the button hidden, "s" counts as an unknown command.
  if (model_.BuildButtonVisible()) out_ << "  s              Solvik aufbauen (Strukturreferenz)\n";
  out_ << "  l              Liste neu zeigen\n"
          "  h              diese Hilfe\n"
          "  e              Beenden\n";
}

int ConsoleView::Run() {
  Load(model_);
  out_ << model_.Caption() << "\n\n" << model_.BaseInfo() << "\n";
  PrintGrid();
  PrintInfo();
  PrintHelp();
  std::string line;
  while (!closed_) {
    out_ << "\nsolvik3> " << std::flush;
    // At the end of input, for example a closed pipe, the window closes as if "e" had been typed.
    // A script that feeds commands needs no closing command.
    if (!std::getline(in_, line)) {
      out_ << "\n";
      model_.cmdEnde_Click();
      break;
    }
    // Lines are trimmed first, so a blank line reaches Execute empty and is skipped.
    if (!Execute(runtime::Trim(line, runtime::kLineBlanks))) break;
  }
  return 0;
}

bool ConsoleView::Execute(const std::string& line) {
  if (line.empty()) return true;
  // The command is the first word in lower case, and the rest is the trimmed remainder. So "M 3,5"
  // toggles rows 3 and 5.
  const auto space = line.find(' ');
  const std::string command = runtime::ToLowerText(line.substr(0, space));
  const std::string rest = space == std::string::npos
                               ? std::string()
                               : runtime::Trim(line.substr(space + 1), runtime::kLineBlanks);
  // The whole list is checked before any row is used. One number outside 1 to RowCount discards
  // every row, and the complaint is printed here, so the callers simply loop over an empty list.
  auto rowsOrComplain = [&]() {
    std::vector<int> rows = Rows(rest);
    bool ok = !rows.empty();
    for (int r : rows) ok = ok && r >= 1 && r <= model_.RowCount();
    if (!ok) {
      out_ << "Bitte Zeilennummern von 1 bis " << model_.RowCount() << " angeben, z. B. \""
           << command << " 3\".\n";
      rows.clear();
    }
    return rows;
  };

  if (command == "t" || command == "tests") {
    model_.cmdRunTest_Click();
    PrintGrid();
    out_ << "Report: " << model_.ReportPath() << "\n";
  } else if (command == "m" || command == "markieren") {
    for (int r : rowsOrComplain()) {
      // Column 1 is the tick cell; selecting it and clicking toggles the tick.
      model_.fg_RowColChange(r, 1);
      model_.fg_Click(r, 1);
    }
    PrintGrid();
  } else if (command == "a" || command == "alle") {
    model_.cmdToggleTests_Click();
    PrintGrid();
  } else if (command == "r" || command == "reparieren") {
    for (int r : rowsOrComplain()) {
      model_.fg_RowColChange(r, 4);
      // The pointer the model reports for column 4 tells whether a repair is offered. Only a hand
      // leads to a click; any other row gets a message and is skipped.
      if (model_.fg_MouseMove(r, 4) != MousePointer::Hand) {
        out_ << "Für Zeile " << r << " wird keine Reparatur angeboten.\n";
        continue;
      }
      model_.fg_Click(r, 4);
    }
  } else if (command == "i" || command == "info") {
    for (int r : rowsOrComplain()) {
      model_.fg_RowColChange(r, 0);
      PrintInfo();
    }
  } else if (command == "b" || command == "bericht" || command == "report") {
    model_.cmdShowReport_Click();
  } else if ((command == "s" || command == "aufbauen") && model_.BuildButtonVisible()) {
    model_.cmdBuildDB_Click();
  } else if (command == "l" || command == "liste") {
    PrintGrid();
  } else if (command == "h" || command == "hilfe" || command == "?") {
    PrintHelp();
  } else if (command == "e" || command == "ende" || command == "beenden" || command == "q") {
    model_.cmdEnde_Click();
    // closed_ is set only through CloseRequested. If cmdEnde_Click does not call it, true is
    // returned and the prompt comes back.
    return !closed_;
  } else {
    out_ << "Unbekannter Befehl \"" << line << "\" (h zeigt die Befehle).\n";
  }
  return !closed_;
}

// ---------------------------------------------------------------------------------------------

void ProgressView::Progress(int n, int m, const std::string& name) {
  out_ << "Test " << n << " von " << m << ": " << name << std::endl;
}

int RunChecksScripted(frmMain& model, const CommandLine& cl, std::ostream& out, std::ostream& err) {
  ProgressView progress(err);
  model.SetView(&progress);
  Load(model);
  // If loading fails, status 4 is returned before any tick or run.
  if (model.LoadFailed()) {
    model.SetView(nullptr);
    return kExitLoadFailed;
  }
  if (cl.onlyGiven) {
    for (std::int32_t r : cl.only) {
      // The parser has already ruled out zero, so only the upper bound is checked here. The row
      // count is known only once the list has been loaded.
      if (r > model.RowCount()) {
        err << "Solvik3: Es gibt keinen Test " << r << " (Tests 1 bis " << model.RowCount()
            << ").\n";
        model.SetView(nullptr);
        return kExitUsage;
      }
    }
    // With --only, every row is set explicitly, which overrides the default ticks. Without --only,
    // the ticks from loading stay.
    for (int r = 1; r <= model.RowCount(); ++r) {
      model.SetTick(r, std::find(cl.only.begin(), cl.only.end(), r) != cl.only.end());
    }
  }
  model.cmdRunTest_Click();
  model.SetView(nullptr);
  // Every row is printed, ticked or not, one tab-separated line each, for scripts to read.
  for (int r = 1; r <= model.RowCount(); ++r) out << RowLine(model.Row(r)) << "\n";
  out.flush();
  // A failed run returns 3 before the report's place is printed.
  if (model.RunFailed()) return kExitError;
  err << "Report: " << model.ReportPath() << "\n";
  return ExitStatusForLevel(WorstTickedLevel(model));
}

int RepairScripted(frmMain& model, std::int32_t row, std::ostream& out, std::ostream& err) {
  ProgressView progress(err);
  model.SetView(&progress);
  Load(model);
  if (model.LoadFailed()) {
    model.SetView(nullptr);
    return kExitLoadFailed;
  }
  if (row > model.RowCount()) {
    err << "Solvik3: Es gibt keinen Test " << row << " (Tests 1 bis " << model.RowCount() << ").\n";
    model.SetView(nullptr);
    return kExitUsage;
  }
  // Only the target row is ticked, so the run executes that single check.
  for (int r = 1; r <= model.RowCount(); ++r) model.SetTick(r, r == row);
  model.cmdRunTest_Click();
  out << RowLine(model.Row(row)) << std::endl;
  if (model.RunFailed()) {
    model.SetView(nullptr);
    return kExitError;
  }
  const GridRow& result = model.Row(row);
  // There are three outcomes: no repair text at all, a repair text without a link (nothing to
  // repair), or a link, which is clicked.
  if (result.repair.empty()) {
    out << "Test " << row << " hat keine Reparatur.\n";
  } else if (!result.repairLink) {
    out << "Test " << row << ": Es gibt nichts zu reparieren.\n";
  } else {
    model.fg_RowColChange(row, 4);
    model.fg_Click(row, 4);
    if (model.LastRepair() == frmMain::RepairResult::DryRun) {
      const frmMain::DryRunResult& dry = model.LastDryRun();
      out << "Probelauf von Test " << row
          << (dry.reportLines.empty() ? ": keine eigenen Meldungen der Reparatur\n"
                                      : ": Meldungen der Reparatur\n");
      // A dry run's report lines are printed indented under a heading, and its summary lines
      // follow unindented.
      for (const std::string& line : dry.reportLines) out << "  " << line << "\n";
      for (const std::string& line : dry.summary) out << line << "\n";
    }
  }
  model.SetView(nullptr);
  out.flush();
  err << "Report: " << model.ReportPath() << "\n";
  // A failed or declined repair outranks the check's level. Otherwise a row that never got a level
  // counts as trNotDone, which maps to 0.
  if (model.LastRepair() == frmMain::RepairResult::Failed) return kExitError;
  if (model.LastRepair() == frmMain::RepairResult::Declined) return kExitDeclined;
  return ExitStatusForLevel(result.lastLevel.value_or(trNotDone));
}

int BuildReferenceScripted(frmMain& model, std::ostream& err, const std::function<void()>& loaded) {
  Load(model);
  // No view is set here. `loaded` runs after loading, before the connection is checked and the
  // build starts.
  if (loaded) loaded();
  const auto& cn = model.Environment().cn;
  // A missing or closed connection gives 4 whatever LoadFailed says. With an open connection, a
  // failed load only prints a warning and the build goes on.
  if (!cn || cn->State() == db::adStateClosed) return kExitLoadFailed;
  if (model.LoadFailed()) {
    err << "Solvik3: Die Testliste konnte nicht vollständig geladen werden; die Strukturreferenz "
           "wird trotzdem aufgebaut.\n";
  }
  return model.cmdBuildDB_Click() == frmMain::BuildResult::Built ? kExitOk : kExitNotBuilt;
}

}  // namespace solvik3
