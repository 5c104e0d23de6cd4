/*
 * Fixed lists of German surnames, female and male first names and appointment remarks, each held
 * in a constexpr std::array of string_view and handed out as a read-only span. The arrays have
 * static storage, so a returned span and the views in it stay valid for the whole run and may be
 * kept by callers. The sizes are part of the declarations: 120 surnames, 60 female and 60 male
 * first names, 12 remarks. Reordering, adding or removing entries changes which text a given index
 * selects.
 */
#include "tools/dbgen/names.h"

#include <array>

namespace dbgen::detail {

namespace {

// The declared size must match the initializer count: with fewer entries std::array fills the rest
// with empty string_views, which the span would still hand out, and with more it does not compile.
constexpr std::array<std::string_view, 120> kSurnames = {
    "Müller",     "Schmidt",  "Schneider",  "Fischer",    "Weber",      "Meyer",      "Wagner",
    "Becker",     "Schulz",   "Hoffmann",   "Schäfer",    "Koch",       "Bauer",      "Richter",
    "Klein",      "Wolf",     "Schröder",   "Neumann",    "Schwarz",    "Zimmermann", "Braun",
    "Krüger",     "Hofmann",  "Hartmann",   "Lange",      "Schmitt",    "Werner",     "Schmitz",
    "Krause",     "Meier",    "Lehmann",    "Schmid",     "Schulze",    "Maier",      "Köhler",
    "Herrmann",   "König",    "Walter",     "Mayer",      "Huber",      "Kaiser",     "Fuchs",
    "Peters",     "Lang",     "Scholz",     "Möller",     "Weiß",       "Jung",       "Hahn",
    "Schubert",   "Vogel",    "Friedrich",  "Keller",     "Günther",    "Frank",      "Berger",
    "Winkler",    "Roth",     "Beck",       "Lorenz",     "Baumann",    "Franke",     "Albrecht",
    "Schuster",   "Simon",    "Ludwig",     "Böhm",       "Winter",     "Kraus",      "Martin",
    "Schumacher", "Krämer",   "Vogt",       "Stein",      "Jäger",      "Otto",       "Sommer",
    "Groß",       "Seidel",   "Heinrich",   "Brandt",     "Haas",       "Schreiber",  "Graf",
    "Schulte",    "Dietrich", "Ziegler",    "Kuhn",       "Kühn",       "Pohl",       "Engel",
    "Horn",       "Busch",    "Bergmann",   "Thomas",     "Voigt",      "Sauer",      "Arnold",
    "Wolff",      "Pfeiffer", "Ernst",      "Brinkmann",  "Öztürk",     "Yılmaz",     "Nowak",
    "Kowalski",   "Popescu",  "Ahmeti",     "Großmann",   "Weißenberg", "Lührs",      "Düring",
    "Hübner",     "Straßer",  "Thielemann", "Oberländer", "Rößler",     "Bäumer",     "Jürgens",
    "Sievers",
};

// Names such as "Bärbel" or "Ayşe" hold non-ASCII characters, so size() counts the bytes of the
// source encoding, not the letters.
constexpr std::array<std::string_view, 60> kFemale = {
    "Anna",      "Maria",     "Ursula",   "Monika",   "Petra",     "Elisabeth", "Sabine",
    "Renate",    "Helga",     "Karin",    "Brigitte", "Ingrid",    "Erika",     "Andrea",
    "Gisela",    "Claudia",   "Susanne",  "Gabriele", "Christa",   "Christine", "Hildegard",
    "Uta",       "Birgit",    "Stefanie", "Julia",    "Katharina", "Laura",     "Lena",
    "Lea",       "Sophie",    "Emma",     "Mia",      "Hannah",    "Lina",      "Marie",
    "Johanna",   "Charlotte", "Greta",    "Jana",     "Nicole",    "Sandra",    "Melanie",
    "Tanja",     "Daniela",   "Kerstin",  "Anja",     "Yvonne",    "Silke",     "Bärbel",
    "Jördis",    "Frauke",    "Merle",    "Ayşe",     "Zofia",     "Elena",     "Nadine",
    "Franziska", "Annegret",  "Dörte",    "Käthe",
};

// Two-part names like "Karl-Heinz" are single entries; the longest here, "Jürgen-Heinrich", is
// still far below the 50-character name columns.
constexpr std::array<std::string_view, 60> kMale = {
    "Peter",      "Michael",
    "Thomas",     "Andreas",
    "Wolfgang",   "Klaus",
    "Jürgen",     "Günter",
    "Stefan",     "Christian",
    "Uwe",        "Werner",
    "Horst",      "Frank",
    "Dieter",     "Manfred",
    "Gerhard",    "Hans",
    "Bernd",      "Torsten",
    "Matthias",   "Jörg",
    "Markus",     "Heinz",
    "Helmut",     "Rainer",
    "Ralf",       "Walter",
    "Karl",       "Sven",
    "Lukas",      "Leon",
    "Finn",       "Jonas",
    "Paul",       "Elias",
    "Ben",        "Noah",
    "Felix",      "Maximilian",
    "Tim",        "Jan",
    "Niklas",     "Florian",
    "Tobias",     "Sebastian",
    "Dirk",       "Holger",
    "Björn",      "Søren",
    "Mehmet",     "Piotr",
    "Janusz",     "Till",
    "Moritz",     "Ole",
    "Götz",       "Jürgen-Heinrich",
    "Hans-Peter", "Karl-Heinz",
};

// Remarks are whole sentences for a text column; the longest fits easily within the 255 characters
// of termine.komm.
constexpr std::array<std::string_view, 12> kRemarks = {
    "Nüchtern erscheinen",
    "Überweisung mitbringen",
    "Impfpass mitbringen",
    "Rückruf erbeten",
    "Befunde vom Facharzt anfordern",
    "Patient kommt mit Begleitperson",
    "Dolmetscher erforderlich",
    "Termin telefonisch bestätigt",
    "Versichertenkarte neu einlesen",
    "Medikamentenplan mitbringen",
    "Rollstuhl, Zimmer im Erdgeschoss",
    "Laborwerte besprechen",
};

}  // namespace

// Each span covers the whole array, including any entry left empty by a short initializer list.
std::span<const std::string_view> Surnames() { return kSurnames; }
std::span<const std::string_view> FemaleFirstNames() { return kFemale; }
std::span<const std::string_view> MaleFirstNames() { return kMale; }
std::span<const std::string_view> AppointmentRemarks() { return kRemarks; }

}  // namespace dbgen::detail
