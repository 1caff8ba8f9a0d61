#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lanspotter {

// ASCII-only letter case comparison, as the texts compared are addresses and keys.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// The text with ASCII capitals made small: two texts are EqualsIgnoreCase exactly when their
// folded forms are equal.
std::string FoldAsciiCase(std::string_view text);

// Shows received bytes: unchanged where they are valid UTF-8, otherwise each byte as Latin-1.
std::string DisplayText(std::string_view bytes);

bool IsValidUtf8(std::string_view bytes);

// Length in bytes of the well-formed UTF-8 character that starts at `i`, or 0 when none does
// (a stray continuation byte, a cut, overlong or surrogate sequence, past U+10FFFF).
std::size_t Utf8SequenceAt(std::string_view bytes, std::size_t i);

// The bytes as valid UTF-8: every byte that starts no well-formed character becomes U+FFFD.
std::string ValidUtf8(std::string_view bytes);

// Length in bytes of the character that starts at `i` of valid UTF-8, with its code point in
// `codePoint`.
std::size_t DecodeUtf8At(std::string_view utf8, std::size_t i, char32_t& codePoint);

// Length in bytes of the invisible format character that starts at `i` of valid UTF-8, with
// its code point in `codePoint`; 0 when there is none. These are the bidirectional controls
// (U+061C, U+200E, U+200F, U+202A..U+202E, U+2066..U+2069), the zero-width characters
// (U+200B..U+200D, U+2060, U+FEFF) and the line and paragraph separators (U+2028, U+2029): they
// reorder, hide or break what is around them, so that a name reads as another one or a line
// of output as two.
std::size_t InvisibleFormatCharAt(std::string_view utf8, std::size_t i, char32_t& codePoint);

// DisplayText for the window: each invisible format character replaced by U+FFFD, so that
// it shows as a mark instead of acting on the text around it.
std::string VisibleText(std::string_view bytes);

// Cuts `text` at every `separator` into `pieces` (replacing their content). Empty pieces are
// kept, a separator at the very end adds none. With "\r\n" the text is cut into lines at
// CR LF, lone CR and lone LF.
void SplitText(std::string_view separator, std::string_view text, std::vector<std::string>& pieces);

}  // namespace lanspotter
