/*
 * Maps the layer's error numbers to German texts and raises failures through a connection's error
 * collection. Both Raise overloads end in the vector form, which stores every entry in errors_
 * before throwing the first as runtime::AppError, so a caller that catches it can still read all
 * entries through Errors(). RaiseOwn builds its entry from LayerErrorText plus an optional detail.
 * Numbers the layer does not know get the runtime's text.
 */
#include "db/errors.h"

#include <utility>

#include "runtime/app_error.h"

namespace db {

// Only the numbers listed here have layer texts; any other, E_FAIL included, falls to the
// runtime's text in the default branch.
std::string LayerErrorText(std::int32_t number) {
  switch (number) {
    case kErrNoCurrentRecord:
      return "Entweder BOF oder EOF ist True, oder der aktuelle Datensatz wurde gelöscht. Der "
             "angeforderte Vorgang benötigt einen aktuellen Datensatz.";
    case kErrIllegalOperation: return "Der Vorgang ist in diesem Kontext nicht zulässig.";
    case kErrFeatureNotAvailable: return "Der Vorgang wird vom Provider nicht unterstützt.";
    case kErrItemNotFound:
      return "Das Element wurde in der Auflistung, die dem angeforderten Namen oder der "
             "angeforderten Ordinalzahl entspricht, nicht gefunden.";
    case kErrObjectClosed: return "Der Vorgang ist für ein geschlossenes Objekt nicht zulässig.";
    case kErrObjectOpen: return "Der Vorgang ist für ein geöffnetes Objekt nicht zulässig.";
    case kErrProviderNotFound:
      return "Der Provider wurde nicht gefunden. Möglicherweise ist er nicht ordnungsgemäß "
             "installiert.";
    case kErrInvalidConnection:
      return "Die Verbindung kann nicht für diesen Vorgang verwendet werden. Sie ist entweder "
             "geschlossen oder in diesem Kontext ungültig.";
    case kErrCantFetchBackwards: return "Das Rowset unterstützt keine Rückwärtsabrufe.";
    case kErrMultipleStep:
      return "Ein aus mehreren Schritten bestehender Vorgang hat Fehler erzeugt. Überprüfen Sie "
             "die einzelnen Statuswerte.";
    case kErrRowNotLocated:
      return "Die Zeile für die Aktualisierung kann nicht gefunden werden. Einige Werte wurden "
             "möglicherweise seit dem letzten Lesen geändert.";
    case kErrNoTransaction: return "Es ist keine Transaktion aktiv.";
    case kErrDuplicateDataSource: return "Die Datenbank existiert bereits.";
    default: return runtime::RuntimeErrorText(number);
  }
}

void ErrorSink::Raise(std::vector<ErrorInfo> infos) {
  // An empty list still throws: it becomes one E_FAIL entry, so front() below always has an
  // element.
  if (infos.empty())
    infos.push_back(ErrorInfo{platform::E_FAIL, LayerErrorText(platform::E_FAIL), {}, {}, 0});
  // Stored before the throw, so the collection already holds the failure when the caller catches
  // the exception.
  errors_ = std::move(infos);
  const ErrorInfo& first = errors_.front();
  throw runtime::AppError(first.number, first.description, first.source);
}

// A single entry goes through the vector form, so it replaces the whole collection just the same.
void ErrorSink::Raise(ErrorInfo info) {
  std::vector<ErrorInfo> infos;
  infos.push_back(std::move(info));
  Raise(std::move(infos));
}

void ErrorSink::RaiseOwn(std::int32_t number, const std::string& source,
                         const std::string& detail) {
  std::string text = LayerErrorText(number);
  // For example, RaiseOwn(kErrItemNotFound, kSourceCatalog, "Spalte 't.x'") gives the 3265 text
  // followed by " (Spalte 't.x')"; an empty detail adds nothing.
  if (!detail.empty()) text += " (" + detail + ")";
  Raise(ErrorInfo{number, std::move(text), source, {}, 0});
}

}  // namespace db
