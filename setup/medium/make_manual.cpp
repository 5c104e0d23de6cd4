// Writes the German manual of the demo medium (Support/Doku/Setup.pdf) with Qt's PDF writer.
// Usage: kalivo-medium-manual OUTPUT.pdf

#include <QGuiApplication>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include <filesystem>
#include <iostream>
#include <system_error>

#include "runtime/command_line.h"

namespace {

// This is HTML rendered by QTextDocument after QString::fromUtf8, so any non-ASCII character in
// this source must be stored as UTF-8. It describes paths and texts that start_page.cpp uses
// (bin/language.xml, layout.html, style.css, the lay_image_ classes, the close flag at target id +
// 1), so it has to follow any change to them.
constexpr const char* kManual = R"(
<h1>KALIVO – Installationsmedium</h1>
<p><i>Handbuch zum Startprogramm setup</i></p>

<h2>1. Start</h2>
<p>Starten Sie das Programm <b>setup</b> im obersten Ordner des Mediums. Es braucht
Administratorrechte (root, etwa über sudo; die Mitgliedschaft in der Gruppe sudo allein genügt
nicht) und ein deutsches Regionalformat (de_DE). Läuft setup bereits, endet ein zweiter Start
ohne Meldung.</p>
<p>Mit Bildschirm erscheint die Startseite in einem Fenster. Ohne Bildschirm (oder mit
<tt>KALIVO_UI=console</tt>) zeigt setup dieselben Schaltflächen nummeriert in der Konsole; eine
Nummer oder die Kennung einer Schaltfläche wählt sie aus, das Ende der Eingabe bricht ab.</p>

<h2>2. Die Startseite</h2>
<table border="1" cellpadding="4" cellspacing="0">
<tr><th>Schaltfläche</th><th>Wirkung</th></tr>
<tr><td>1 – KALIVO-Datenbank prüfen</td><td>startet das Prüfprogramm Solvik3 aus dem Ordner
Werkzeuge. Die Datenbank nennt die Umgebungsvariable KALIVO_DB.</td></tr>
<tr><td>2 – Handbuch</td><td>öffnet dieses Handbuch.</td></tr>
<tr><td>3 – Liesmich</td><td>öffnet die Liesmich-Datei in der gewählten Sprache.</td></tr>
<tr><td>4 – Inhalt des Mediums</td><td>öffnet den Ordner des Mediums in der Dateiverwaltung.</td></tr>
<tr><td>DE, EN, FR, IT, SE, NO, DA</td><td>wechseln die Sprache der Beschriftungen und der
Ziele; das Bild der Startseite bleibt das der Sprache, mit der setup gestartet wurde.</td></tr>
<tr><td>?</td><td>öffnet dieses Handbuch.</td></tr>
<tr><td>Neustart-Symbol</td><td>startet den Rechner neu; im Fenster ohne Rückfrage, in der
Konsole erst nach „j“ auf die Frage „Rechner jetzt neu starten? (j/n)“.</td></tr>
<tr><td>Beenden, Kreuz</td><td>schließen das Startprogramm.</td></tr>
</table>

<h2>3. Das Medium anpassen</h2>
<p>Alle Texte und die Ziele der Schaltflächen stehen in <tt>bin/language.xml</tt>: je Text ein
Element <tt>Str_</tt> mit seiner Nummer, darin ein Element je Sprache (de, en, fr, it, se, no,
da). Fehlt ein Text in einer Sprache, gilt der englische. Ein Ziel ist ein Pfad relativ zum
Ordner des Mediums; der Text danach (zum Beispiel 1002 zu 1001) ist „1“, wenn das Startprogramm
nach dem Öffnen schließen soll.</p>
<p>Aussehen und Bilder bestimmen <tt>layout.html</tt> und <tt>style.css</tt>. Die erste Regel
von style.css gibt Breite und Höhe des Fensters an; die Klassen lay_image_de bis lay_image_da
wählen das Bild je Sprache: setup setzt beim Start die Klasse der Startsprache.</p>

<h2>4. Meldungen</h2>
<p>Fehlt die Sprachdatei, fehlt layout.html oder ist das Regionalformat nicht deutsch
(Deutschland), meldet setup dies und endet. Bei Fragen wenden Sie sich bitte an Ihren
Servicepartner.</p>
)";

// The same text goes to standard output for a help request, which exits 0, and to standard error
// for a wrong call, which exits 2.
constexpr const char* kUsage =
    "Aufruf: kalivo-medium-manual AUSGABE.pdf\n"
    "\n"
    "Schreibt das deutsche Handbuch des Installationsmediums (Support/Doku/Setup.pdf) als\n"
    "PDF-Datei AUSGABE.pdf; der Build ruft es beim Zusammenstellen des Mediums auf.\n"
    "\n"
    "  --help   diese Hilfe (auch -h und /?)\n"
    "\n"
    "Rückgabewerte: 0 geschrieben, 1 Datei nicht schreibbar, 2 falscher Aufruf.\n";

}  // namespace

int main(int argc, char** argv) {
  // Help is recognised only as the one argument, so "--help x" fails the argc test below and
  // returns 2.
  if (argc == 2 && runtime::IsHelpWord(argv[1])) {
    std::cout << kUsage;
    return 0;
  }
  if (argc != 2) {
    std::cerr << kUsage;
    return 2;
  }
  // Fonts and text layout in Qt need a gui application object, so it must exist before the QFont
  // and QTextDocument below are made.
  QGuiApplication app(argc, argv);
  // The argument is converted from the local 8-bit encoding, so a path with non-ASCII characters
  // keeps its meaning.
  QPdfWriter writer(QString::fromLocal8Bit(argv[1]));
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setTitle("KALIVO – Installationsmedium");
  writer.setCreator("KALIVO");
  QTextDocument document;
  // The font is requested by family name; when that family is missing, Qt picks a substitute, and
  // the PDF is still written.
  document.setDefaultFont(QFont("DejaVu Sans", 10));
  document.setHtml(QString::fromUtf8(kManual));
  // print lays the document out over as many A4 pages as it needs and writes them through the
  // writer.
  document.print(&writer);
  // The writer reports no error of its own: a file that is missing or empty afterwards was not
  // written.
  std::error_code error;
  // A missing file sets error, and file_size then returns its error value rather than 0, which is
  // why both tests are needed. Either case ends with exit status 1.
  if (std::filesystem::file_size(argv[1], error) == 0 || error) {
    std::cerr << "kalivo-medium-manual: " << argv[1] << " konnte nicht geschrieben werden.\n";
    return 1;
  }
  return 0;
}
