// The collation tables, built at compile time from the collation order written
// out below.
#include "util/collation.h"

#include <string_view>

namespace AppCore::Tools {
namespace {

// The collation order after the control bytes, lowest weight first, as
// hexadecimal byte values. Bytes joined by '=' share one weight in the
// case-free table and take consecutive weights, in the order written, in the
// other. Every byte from 20 to FF appears exactly once.
constexpr std::string_view kOrder =
    // Blanks, punctuation and symbols.
    "7F 20 FF F0 27 2D 21 22 23 24 25 26 28 29 2A 2C 2E 2F 3A 3B 3F 40 5B 5C 5D 5E 5F 60 7B 7C 7D 7E "
    "AD DD F9 EE EF F7 A8 F2 BD 9C CF BE 2B 3C 3D 3E F1 AE AF 9E F6 FE C4 CD B3 BA DA C9 BF BB C0 C8 "
    "D9 BC C3 CC B4 B9 C2 CB C1 CA C5 CE DF DC DB B0 B1 B2 F5 B8 AA A9 F8 E6 F4 FA "
    // Digits, each followed by its fraction or superscript forms.
    "30 AC AB F3 31=FB 32=FD 33=FC 34 35 36 37 38 39 "
    // Letters: base letter upper then lower, then its accented forms, upper before lower.
    "41=61 A6 B5=A0 B7=85 B6=83 8E=84 C7=C6 8F=86 92=91 42=62 43=63 80=87 44=64 D1=D0 45=65 90=82 "
    "D4=8A D2=88 D3=89 46 66=9F 47=67 48=68 49=69 D5 D6=A1 DE=8D D7=8C D8=8B 4A=6A 4B=6B 4C=6C 4D=6D "
    "4E=6E A5=A4 4F=6F A7 E0=A2 E3=95 E2=93 99=94 E5=E4 9D=9B 50=70 51=71 52=72 53=73 E1 54=74 E8=E7 "
    "55=75 E9=A3 EB=97 EA=96 9A=81 56=76 57=77 58=78 59=79 ED=EC 98 5A=7A";

constexpr unsigned kControls = 0x20;

struct Collation {
  std::array<uint8_t, 256> withCase{};
  std::array<uint8_t, 256> noCase{};
  // Weights handed out in each table.
  unsigned withCaseWeights = 0;
  unsigned noCaseWeights = 0;
  // False when the order text is malformed or names a byte twice.
  bool wellFormed = true;
};

// Value of one hexadecimal digit (upper case), or -1.
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr Collation BuildCollation() {
  Collation table;
  std::array<bool, 256> placed{};
  auto place = [&](unsigned byte) {
    if (placed[byte]) table.wellFormed = false;
    placed[byte] = true;
    table.withCase[byte] = static_cast<uint8_t>(table.withCaseWeights++);
    table.noCase[byte] = static_cast<uint8_t>(table.noCaseWeights);
  };
  for (unsigned byte = 0; byte < kControls; ++byte) {
    place(byte);
    ++table.noCaseWeights;
  }
  // Each step reads one byte value and the separator after it: '=' keeps the
  // case-free weight for the next byte, a blank or the end moves on.
  for (size_t i = 0; i + 1 < kOrder.size() && table.wellFormed; i += 3) {
    const int high = HexDigit(kOrder[i]);
    const int low = HexDigit(kOrder[i + 1]);
    if (high < 0 || low < 0 || table.withCaseWeights == 256) {
      table.wellFormed = false;
      break;
    }
    place(static_cast<unsigned>(high * 16 + low));
    const char separator = i + 2 < kOrder.size() ? kOrder[i + 2] : ' ';
    if (separator == ' ') {
      ++table.noCaseWeights;
    } else if (separator != '=') {
      table.wellFormed = false;
    }
  }
  return table;
}

constexpr Collation kCollation = BuildCollation();
static_assert(kCollation.wellFormed && kCollation.withCaseWeights == 256,
              "the collation order must name every byte from 20 to FF once");
static_assert(kCollation.noCaseWeights == 197, "the case-free table holds 197 weights");

}  // namespace

const std::array<uint8_t, 256> ascii_map_with_case = kCollation.withCase;
const std::array<uint8_t, 256> ascii_map_no_case = kCollation.noCase;

}  // namespace AppCore::Tools
