#include "ui/cp437.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace ui {
namespace {

// The IBM PC glyph set, byte 0x00 first. 0x00 shows as a blank and 0xFF as a no-break space,
// as the PC shows both.
// clang-format off
constexpr std::array<char32_t, 256> kUnicode = {
    // 0x00-0x1F: the glyphs the PC shows for control bytes.
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 0x20-0x7F: ASCII, with the house glyph for 0x7F.
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 0x80-0xFF.
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};
// clang-format on

// ASCII stand-ins for the bytes outside printable ASCII: the control glyphs by their look,
// accented letters by their base letter, '_' where nothing fits (shown as '?'; the table avoids
// "??" runs, which read as trigraphs). Bytes drawn with the line-drawing set are set apart below.
// clang-format off
constexpr std::string_view kControlAscii =
    " @@****.#o#_____"  // 0x00
    "><|!PS-|^v><L-^v"; // 0x10
constexpr std::string_view kHighAscii =
    "CueaaaaceeeiiiAA"  // 0x80
    "E__ooouuyOUc_Y_f"  // 0x90
    "aiounNao_____!<>"  // 0xA0
    "________________"  // 0xB0
    "________________"  // 0xC0
    "________________"  // 0xD0
    "_B____u_________"  // 0xE0
    "=_____/~____n2_ "; // 0xF0
// clang-format on
static_assert(kControlAscii.size() == 32 && kHighAscii.size() == 128);

// Bytes shown through the terminal's line-drawing set, with the VT100 letter of each. Double and
// mixed lines become the single line of the same shape; shades and blocks the nearest fill.
struct LineDrawing {
  std::uint8_t byte;
  char letter;
};
// clang-format off
constexpr LineDrawing kLineDrawing[] = {
    {0x04, '`'}, {0x07, '~'}, {0x9C, '}'}, {0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'a'}, {0xB3, 'x'},
    {0xB4, 'u'}, {0xB5, 'u'}, {0xB6, 'u'}, {0xB7, 'k'}, {0xB8, 'k'}, {0xB9, 'u'}, {0xBA, 'x'},
    {0xBB, 'k'}, {0xBC, 'j'}, {0xBD, 'j'}, {0xBE, 'j'}, {0xBF, 'k'}, {0xC0, 'm'}, {0xC1, 'v'},
    {0xC2, 'w'}, {0xC3, 't'}, {0xC4, 'q'}, {0xC5, 'n'}, {0xC6, 't'}, {0xC7, 't'}, {0xC8, 'm'},
    {0xC9, 'l'}, {0xCA, 'v'}, {0xCB, 'w'}, {0xCC, 't'}, {0xCD, 'q'}, {0xCE, 'n'}, {0xCF, 'v'},
    {0xD0, 'v'}, {0xD1, 'w'}, {0xD2, 'w'}, {0xD3, 'm'}, {0xD4, 'm'}, {0xD5, 'l'}, {0xD6, 'l'},
    {0xD7, 'n'}, {0xD8, 'n'}, {0xD9, 'j'}, {0xDA, 'l'}, {0xDB, '0'}, {0xDC, '0'}, {0xDD, '0'},
    {0xDE, '0'}, {0xDF, '0'}, {0xE3, '{'}, {0xF1, 'g'}, {0xF2, 'z'}, {0xF3, 'y'}, {0xF8, 'f'},
    {0xF9, '~'}, {0xFA, '~'}, {0xFE, '0'},
};
// clang-format on

constexpr std::array<AsciiGlyph, 256> make_ascii_table() {
  std::array<AsciiGlyph, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    char ch = '_';
    if (i < 0x20) {
      ch = kControlAscii[i];
    } else if (i < 0x7F) {
      ch = static_cast<char>(i);
    } else if (i >= 0x80) {
      ch = kHighAscii[i - 0x80];
    }
    table[i] = AsciiGlyph{ch == '_' && i != '_' ? '?' : ch, false};
  }
  for (const LineDrawing& entry : kLineDrawing) table[entry.byte] = AsciiGlyph{entry.letter, true};
  return table;
}

constexpr std::array<AsciiGlyph, 256> kAsciiTable = make_ascii_table();

}  // namespace

char32_t cp437_to_unicode(std::uint8_t byte) { return kUnicode[byte]; }

AsciiGlyph cp437_to_ascii(std::uint8_t byte) { return kAsciiTable[byte]; }

}  // namespace ui
