/*
 * Turns the patient file's JSON into PatientData. Qt parses the text, then each value is checked
 * for kind and range before it is copied. The first fault throws std::runtime_error with
 * "Patientendatei: " and a German text that names the place, such as "Patient Nr. 3 der Liste".
 * LoadPatientData only reads the whole file and hands it to ParsePatientData.
 */
#include "tools/hostsim/patient_data.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace hostsim {

namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error("Patientendatei: " + what);
}

std::int32_t Number(const QJsonObject& object, const char* key, std::int32_t low, std::int32_t high,
                    const std::string& where) {
  QJsonValue value = object.value(key);
  // JSON numbers arrive as doubles, and a missing key fails isDouble. A value of 5.5 fails because
  // toInt does not give back the same value. For example, prx 10 checked against 1 to 9 gives
  // "\"prx\" muss eine ganze Zahl von 1 bis 9 sein."
  if (!value.isDouble() || value.toDouble() != static_cast<double>(value.toInt()) ||
      value.toInt() < low || value.toInt() > high)
    Fail(where + ": \"" + key + "\" muss eine ganze Zahl von " + std::to_string(low) + " bis " +
         std::to_string(high) + " sein.");
  return value.toInt();
}

}  // namespace

PatientData ParsePatientData(std::string_view json) {
  QJsonParseError parseError{};
  QJsonDocument document = QJsonDocument::fromJson(
      QByteArray(json.data(), static_cast<qsizetype>(json.size())), &parseError);
  if (parseError.error != QJsonParseError::NoError)
    Fail("kein gültiges JSON (" + parseError.errorString().toStdString() + " bei Zeichen " +
         std::to_string(parseError.offset) + ").");
  if (!document.isObject()) Fail("das oberste Element muss ein Objekt sein.");
  QJsonObject root = document.object();

  PatientData data;
  if (root.contains("current")) {
    if (!root.value("current").isObject()) Fail("\"current\" muss ein Objekt sein.");
    QJsonObject current = root.value("current").toObject();
    // The lower bound is 0 here, unlike the patients' 1, so 0 can stand for no current patient or
    // practice.
    data.currentPatient = Number(current, "patient", 0, 999999, "\"current\"");
    data.currentPraxis = Number(current, "praxis", 0, 9, "\"current\"");
  }
  if (!root.value("patients").isArray()) Fail("\"patients\" muss eine Liste sein.");
  const QJsonArray patients = root.value("patients").toArray();
  for (qsizetype i = 0; i < patients.size(); ++i) {
    // Counting starts at 1 so the message matches how a reader counts the entries.
    std::string where = "Patient Nr. " + std::to_string(i + 1) + " der Liste";
    if (!patients[i].isObject()) Fail(where + " ist kein Objekt.");
    QJsonObject entry = patients[i].toObject();
    Patient patient;
    patient.pnr = Number(entry, "pnr", 1, 999999, where);
    patient.prx = Number(entry, "prx", 1, 9, where);
    if (entry.contains("fields")) {
      if (!entry.value("fields").isObject()) Fail(where + ": \"fields\" muss ein Objekt sein.");
      const QJsonObject fields = entry.value("fields").toObject();
      for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (!it.value().isString())
          Fail(where + ": das Feld \"" + it.key().toStdString() + "\" muss ein Text sein.");
        patient.fields[it.key().toStdString()] = it.value().toString().toStdString();
      }
    }
    // Each new entry is compared with all earlier ones, so the message names the later of two
    // duplicates. The same pnr in another practice is allowed.
    for (const Patient& other : data.patients)
      if (other.pnr == patient.pnr && other.prx == patient.prx)
        Fail(where + ": Patient " + std::to_string(patient.pnr) + " der Praxis " +
             std::to_string(patient.prx) + " steht doppelt in der Liste.");
    data.patients.push_back(std::move(patient));
  }
  return data;
}

PatientData LoadPatientData(const std::string& path) {
  // Binary mode hands the bytes to the parser unchanged.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Die Patientendatei " + path + " kann nicht gelesen werden.");
  std::ostringstream text;
  text << in.rdbuf();
  return ParsePatientData(text.str());
}

}  // namespace hostsim
