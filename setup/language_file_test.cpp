/*
 * Tests CLanguageFile against XML files written into a temporary folder, along with the free
 * functions LanguageCodeFor and LanguageFileMessage. Each case writes a file with the fixture's
 * Write and loads it. It then picks a locale id with SetLanguage and checks the order in which
 * GetString falls back: the selected language, then "en", then the "Str_" key. A failed load must
 * still leave the object usable, with an empty language code and keys for texts.
 */
#include "setup/language_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/temp_folder.h"

namespace setup {
namespace {

namespace fs = std::filesystem;

// Every test gets its own folder, and Write always uses the name language.xml; the path it returns
// is what Load takes.
class LanguageFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& text) { return temp_.Write("language.xml", text); }
  platform::testing::TempFolder temp_{"kalivo-lang"};
  // This reference is bound during construction, so it must stay declared after temp_. Members
  // start in declaration order, and moving it above temp_ would bind it to a folder not yet built.
  const fs::path& dir_ = temp_.Path();
};

TEST_F(LanguageFileTest, NotLoadedWithoutAUsableLanguageElement) {
  struct Case {
    const char* name;
    const char* text;
  };
  // These are three ways to have no usable root: a missing closing tag, a root with another name,
  // and "language" in lower case, which shows the element name is matched case-sensitively.
  const Case cases[] = {
      {"not well-formed", "<Root><Language><Str_1><en>x</en></Str_1></Root>"},
      {"no Language element", "<?xml version=\"1.0\"?><Root><Sprache/></Root>"},
      {"wrong letter case", "<language><Str_1><en>x</en></Str_1></language>"},
  };
  for (const Case& c : cases) {
    CLanguageFile file;
    EXPECT_FALSE(file.Load(Write(c.text))) << c.name;
    // SetLanguage is still accepted after a failed load, yet no language code results and
    // GetString returns the bare key.
    file.SetLanguage(1031);
    EXPECT_EQ(file.LanguageCode(), "") << c.name;
    EXPECT_EQ(file.GetString(1), "Str_1") << c.name;
  }
  // A file that does not exist gives LoadResult 0 and a LastResult other than kOk. A successful
  // load instead gives -1 and kOk.
  CLanguageFile missing;
  EXPECT_FALSE(missing.Load((dir_ / "fehlt.xml").string()));
  EXPECT_EQ(missing.LoadResult(), 0);
  EXPECT_NE(missing.LastResult(), kOk);
}

// The first Language element in document order wins even when it is nested inside Texte. The Str_1
// in Vorspann lies outside any Language element, and the second Language element is ignored, so
// text 2 ends up as its key.
TEST_F(LanguageFileTest, FirstNestedLanguageElementIsTheRoot) {
  CLanguageFile file;
  ASSERT_TRUE(file.Load(Write(R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<Medium><Vorspann><Str_1><en>outside</en></Str_1></Vorspann>
  <Texte><Language>
    <Str_1><de>Terminplaner</de><en>Scheduler</en></Str_1>
  </Language></Texte>
  <Language><Str_1><en>second</en></Str_1><Str_2><en>only in second</en></Str_2></Language>
</Medium>)")));
  EXPECT_EQ(file.LoadResult(), -1);
  EXPECT_EQ(file.LastResult(), kOk);
  EXPECT_EQ(file.GetString(1), "Scheduler");  // no language selected yet: the "en" text
  file.SetLanguage(1031);
  EXPECT_EQ(file.GetString(1), "Terminplaner");
  EXPECT_EQ(file.GetString(2), "Str_2");
}

TEST_F(LanguageFileTest, LookUpFallsBackToEnglishAndToTheKey) {
  CLanguageFile file;
  ASSERT_TRUE(file.Load(Write(R"(<?xml version="1.0" encoding="UTF-8"?>
<Language>
  <Str_1000><de>Installieren</de><en>Install</en></Str_1000>
  <Str_1001><fr></fr><en>setup-en</en></Str_1001>
  <Str_1002><fr></fr><de>1</de></Str_1002>
  <Str_1003><de>nur deutsch</de></Str_1003>
  <Str_1004><fr>Français &amp; Co</fr><en>English</en></Str_1004>
  <Str_01><en>leading zero</en></Str_01>
</Language>)")));
  struct Case {
    int languageId;
    int id;
    const char* expected;
  };
  const Case cases[] = {
      {1053, 1000, "Install"},  // "se" missing: English
      {1031, 1000, "Installieren"},
      {3079, 1000, "Installieren"},  // Austria reads German
      {2055, 1000, "Install"},       // Switzerland does not
      {1036, 1001, "setup-en"},      // empty "fr": English
      {1036, 1002, ""},              // empty "fr" and no "en": empty, not the key
      {1036, 1003, "Str_1003"},      // neither "fr" nor "en": the key
      {1036, 1004, "Français & Co"},
      {1033, 9999, "Str_9999"},  // no text element
      {1033, 1, "Str_1"},        // "Str_01" is not text 1
  };
  // One loaded file serves every case, because SetLanguage only changes the selection and never
  // reloads. The 1004 case also shows that the entity &amp; comes back decoded.
  for (const Case& c : cases) {
    file.SetLanguage(c.languageId);
    EXPECT_EQ(file.GetString(c.id), c.expected) << c.languageId << " " << c.id;
  }
}

// Only the seven listed ids and 3079 get their own code; 2055, 2057 and 0 all fall back to "en".
TEST(LanguageCodeTest, MapsTheSevenLanguagesAndEnglishForTheRest) {
  const std::pair<int, const char*> cases[] = {
      {1030, "da"}, {1031, "de"}, {3079, "de"}, {1036, "fr"}, {1040, "it"}, {1044, "no"},
      {1053, "se"}, {2055, "en"}, {1033, "en"}, {2057, "en"}, {0, "en"}};
  for (auto [id, code] : cases) EXPECT_EQ(LanguageCodeFor(id), code) << id;
}

// These texts are built in because CLumoDlg::OnInitDialog shows this message when the language
// file itself fails to load.
TEST(LanguageFileMessageTest, BuiltInMessagesByLocale) {
  EXPECT_EQ(LanguageFileMessage(1031), LanguageFileMessage(3079));
  EXPECT_EQ(LanguageFileMessage(1031),
            "Die Sprachdatei konnte nicht geladen werden. Die Anwendung wird beendet.");
  EXPECT_EQ(LanguageFileMessage(1036),
            "Le fichier de langue n'a pas pu être chargé. L'application est terminée.");
  // The literal is split because a \x escape keeps consuming hex digits, and the "a" of
  // "applicazione" would otherwise become part of the escape.
  EXPECT_NE(LanguageFileMessage(1040).find("L\xE2\x80\x99"
                                           "applicazione"),
            std::string::npos);
  // Swedish has no built-in message of its own and gets the English text.
  EXPECT_EQ(LanguageFileMessage(1053), LanguageFileMessage(1033));
  EXPECT_EQ(LanguageFileMessage(1033),
            "The language file couldn't be loaded. The application will be closed.");
}

}  // namespace
}  // namespace setup
