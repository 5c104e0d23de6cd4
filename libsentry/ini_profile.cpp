#include "libsentry/ini_profile.h"

#include <ini.h>

#include <strings.h>
#include <cctype>
#include <climits>
#include <cstring>
#include <fstream>

namespace libsentry {
namespace {

// libinih as Debian builds it reads lines into a buffer of INI_MAX_LINE bytes; a longer line
// would come back as a second, unrelated line. The reader below therefore splits a long
// "name=value" line itself into a first piece and continuation pieces that start with a blank
// (libinih's multi-line form); the handler joins the pieces of one line again.

struct Lookup {
  std::ifstream in;
  std::string_view section;
  std::string_view key;
  // Pieces of the current physical line still to be handed over.
  std::string pending;
  bool nextIsContinuation = false;
  bool currentIsContinuation = false;
  // Set by the handler.
  bool found = false;
  bool collecting = false;  // the current physical line is the matching key
  std::string value;
};

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool IsComment(char c) { return c == ';' || c == '#'; }

// Where to cut `text` so that its first part fits `room` bytes and both parts survive libinih's
// trimming: no blank on either side of the cut and no comment character at the start of the
// second part. 0 when there is no such place.
std::size_t CutPoint(const std::string& text, std::size_t room) {
  for (std::size_t cut = std::min(room, text.size() - 1); cut > room / 2; --cut) {
    if (!IsBlank(text[cut - 1]) && !IsBlank(text[cut]) && !IsComment(text[cut])) return cut;
  }
  return 0;
}

char* ReadPiece(char* buffer, int size, void* stream) {
  auto& lookup = *static_cast<Lookup*>(stream);
  // Room for the text; one byte for the NUL and one for the blank of a continuation.
  const std::size_t room = static_cast<std::size_t>(size) - 2;
  std::string piece;
  if (!lookup.pending.empty()) {
    piece = lookup.pending;
    lookup.pending.clear();
  } else {
    std::string line;
    if (!std::getline(lookup.in, line)) return nullptr;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    piece = line.substr(first);
    lookup.nextIsContinuation = false;
  }
  const bool continuation = lookup.nextIsContinuation;
  if (piece.size() > room) {
    std::size_t cut = 0;
    // Only a key line can go on; a long comment or section line is simply cut.
    if (continuation || (!IsComment(piece[0]) && piece[0] != '[' && piece.find('=') < room)) {
      cut = CutPoint(piece, room);
    }
    if (cut != 0) {
      lookup.pending = piece.substr(cut);
      lookup.nextIsContinuation = true;
    }
    piece.resize(cut != 0 ? cut : room);
  }
  lookup.currentIsContinuation = continuation;
  std::string out = continuation ? " " + piece : piece;
  std::memcpy(buffer, out.c_str(), out.size() + 1);
  return buffer;
}

int Handle(void* user, const char* section, const char* name, const char* value) {
  auto& lookup = *static_cast<Lookup*>(user);
  if (lookup.currentIsContinuation) {
    if (lookup.collecting) lookup.value += value;
    return 1;
  }
  lookup.collecting = false;
  if (lookup.found) return 1;
  if (lookup.section.size() != std::strlen(section) || lookup.key.size() != std::strlen(name) ||
      strncasecmp(section, lookup.section.data(), lookup.section.size()) != 0 ||
      strncasecmp(name, lookup.key.data(), lookup.key.size()) != 0) {
    return 1;
  }
  lookup.found = true;
  lookup.collecting = true;
  lookup.value = value;
  return 1;
}

}  // namespace

std::optional<std::string> ReadProfileString(const std::string& path, std::string_view section,
                                             std::string_view key) {
  Lookup lookup;
  lookup.in.open(path, std::ios::binary);
  if (!lookup.in) return std::nullopt;
  lookup.section = section;
  lookup.key = key;
  // Parse errors (lines without "=", unclosed sections) are skipped as the profile functions
  // skip them; only the lookup result matters.
  ini_parse_stream(ReadPiece, &lookup, Handle, &lookup);
  if (!lookup.found) return std::nullopt;
  std::string& v = lookup.value;
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  if (v.size() > kMaxProfileValue) v.resize(kMaxProfileValue);
  return v;
}

long ReadProfileInt(const std::string& path, std::string_view section, std::string_view key,
                    long fallback) {
  std::optional<std::string> text = ReadProfileString(path, section, key);
  if (!text) return fallback;
  std::size_t i = 0;
  bool negative = false;
  if (i < text->size() && ((*text)[i] == '-' || (*text)[i] == '+')) negative = (*text)[i++] == '-';
  long long number = 0;
  for (; i < text->size() && std::isdigit(static_cast<unsigned char>((*text)[i])); ++i) {
    number = std::min<long long>(number * 10 + ((*text)[i] - '0'), INT_MAX);
  }
  return static_cast<long>(negative ? -number : number);
}

}  // namespace libsentry
