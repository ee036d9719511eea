// Header text made UTF-8 for showing: RFC 2047 encoded words decoded, and the raw bytes around
// them read as UTF-8 or in a fallback charset. Pure: no screen, no files.
#pragma once

#include <string>
#include <string_view>

namespace text {

// The UTF-8 of a header field's text raw; valid UTF-8 whatever raw holds, control characters
// kept as the code points they are.
//  - An encoded word "=?charset?B?text?=" or "=?charset?Q?text?=" (B and Q in any case; in Q
//    "_" is a space and "=XX" a byte; an RFC 2231 language tag "*lang" after the charset is
//    ignored) is the text it encodes in its charset. Words are decoded wherever they stand,
//    not only between blanks.
//  - Blanks (SP, TAB, CR, LF) between two encoded words go. Adjacent words in the same charset
//    are joined as bytes before they are converted, so a character split between them comes out
//    whole; one cut short at the end of such a run is one U+FFFD.
//  - A malformed word is shown as it stands, as text: a text with a byte outside printable
//    ASCII, a space or a '?' in it, an empty text, base64 with a byte outside its alphabet, a
//    group of one character or padding in the wrong place, a Q "=" not followed by two hex
//    digits, an unknown encoding, an unterminated word, or a charset no converter knows.
//  - Text outside encoded words (each stretch between two of them on its own) is shown as it
//    stands where it is valid UTF-8; else in declared_charset, when that names a charset
//    to_utf8 knows other than UTF-8 (which the bytes just failed to be); else as Windows-1252.
//  Folding outside encoded words (CR LF and the blanks after it) is the caller's: it is kept.
std::string decode_header_text(std::string_view raw, std::string_view declared_charset);

}  // namespace text
