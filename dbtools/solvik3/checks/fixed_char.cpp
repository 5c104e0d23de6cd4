/*
 * Checks a sample of the appointment table for patient names stored at fixed width. It reads the
 * declared size of patientname from the first row's field, then counts names whose length equals
 * that size and that end in a space. Any such name gives a warning with the count, and an empty
 * table is trOk.
 */
#include "dbtools/solvik3/checks/fixed_char.h"

#include "dbtools/common/string_tools.h"
#include "dbtools/solvik3/environment.h"

namespace solvik3 {

std::string clsTestFixedChar::Name() const { return "Access DB: Fixed Characters statt VarChars"; }

std::string clsTestFixedChar::Description() const {
  return "Testet durch Stichproben, ob die Jet-DB mit FIXEDCHAR()-Feldern betrieben wird.";
}

bool clsTestFixedChar::UsableForDBVersion(std::int32_t nDBVersion) const {
  (void)nDBVersion;
  return true;
}

std::int32_t clsTestFixedChar::RunTest() {
  std::int32_t result = trOk;
  try {
    auto rs = env_->cn->OpenRecordset("SELECT TOP 1 patientname FROM termine");
    // An empty table leaves nothing to sample.
    if (rs->IsEOF()) return trOk;
    // The declared width of the column, for example 8 for CHAR(8).
    const std::int64_t size = rs->Fields("patientname").DefinedSize();
    auto rsCount = env_->cn->OpenRecordset(StringTools::FillPlaceholders(
        "SELECT COUNT(*) AS cnt FROM termine WHERE LEN(patientname)=[*] AND patientname LIKE '% '",
        {size}));
    const std::int64_t count =
        rsCount->IsEOF() ? 0 : StringTools::NzValue((*rsCount)["cnt"], 0).ToLongLong();
    if (count > 0) {
      env_->Log(std::to_string(count) +
                " Termine enthalten Patientennamen mit Leerstellen bis zum Ende");
      result = trWarning;
    }
    env_->IndentZero();
  } catch (...) {
    // Unlike the duplicate checks, the connection is passed along with the method name.
    PassOn("clsTestFixedChar.TheTest", {}, env_->cn);
  }
  return result;
}

}  // namespace solvik3
