/*
 * Gives each classic runtime error number its German description and builds AppError objects from
 * either that table or a caller-supplied text. The one-argument constructor depends on
 * RuntimeErrorText, so a number added to the switch changes the description every AppError(n)
 * carries.
 */
#include "runtime/app_error.h"

#include <utility>

namespace runtime {

std::string RuntimeErrorText(std::int32_t number) {
  // Any number not listed falls to the generic application-defined text, including 0, negative
  // numbers and numbers built on kObjectErrorBase.
  switch (number) {
    case 3: return "Return ohne GoSub";
    case 5: return "Ungültiger Prozeduraufruf oder ungültiges Argument";
    case 6: return "Überlauf";
    case 7: return "Nicht genügend Speicher";
    case 9: return "Index außerhalb des gültigen Bereichs";
    case 10: return "Datenfeld ist unveränderlich oder momentan gesperrt";
    case 11: return "Division durch Null";
    case 13: return "Typen unverträglich";
    case 28: return "Nicht genügend Stapelspeicher";
    case 52: return "Dateiname oder -nummer falsch";
    case 53: return "Datei nicht gefunden";
    case 54: return "Dateimodus falsch";
    case 55: return "Datei bereits geöffnet";
    case 57: return "Fehler beim Lesen von/Schreiben auf Gerät";
    case 58: return "Datei existiert bereits";
    case 61: return "Datenträger voll";
    case 62: return "Einlesen hinter Dateiende";
    case 67: return "Zu viele Dateien";
    case 68: return "Gerät nicht verfügbar";
    case 70: return "Zugriff verweigert";
    case 71: return "Datenträger nicht bereit";
    case 75: return "Fehler beim Zugriff auf Pfad/Datei";
    case 76: return "Pfad nicht gefunden";
    case 91: return "Objektvariable oder With-Blockvariable nicht festgelegt";
    case 94: return "Unzulässige Verwendung von Null";
    case 424: return "Objekt erforderlich";
    case 429: return "Objekterstellung durch ActiveX-Komponente nicht möglich";
    case 438: return "Objekt unterstützt diese Eigenschaft oder Methode nicht";
    case 449: return "Argument ist nicht optional";
    case 450: return "Falsche Anzahl an Argumenten oder ungültige Eigenschaftszuweisung";
    case 457: return "Dieser Schlüssel ist bereits einem Element dieser Auflistung zugeordnet";
    case 32811: return "Element nicht gefunden";
    default: return "Anwendungs- oder objektdefinierter Fehler";
  }
}

// Only number and description are filled; source, helpFile and helpContext stay empty and line and
// lastDllError stay 0.
AppError::AppError(std::int32_t n) : number(n), description(RuntimeErrorText(n)) {}

// The description is kept exactly as passed, with no table lookup. An empty string therefore makes
// what() return an empty text even for a number the table knows.
AppError::AppError(std::int32_t n, std::string d, std::string s)
    : number(n), description(std::move(d)), source(std::move(s)) {}

}  // namespace runtime
