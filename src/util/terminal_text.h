#pragma once

#include <string>
#include <string_view>

namespace lanspotter {

// What happens to CR and LF in TerminalText.
enum class LineBreaks { Escape, Keep };

// Received bytes as text that is safe to write to a terminal: shown as DisplayText does, with
// every control character written out instead of sent. C0 controls and DEL become "\xHH" and
// the C1 controls U+0080..U+009F "\u00HH": ESC, and the C1 CSI, OSC and DCS that some terminals
// honour in UTF-8 as well, start every sequence that moves the cursor, rewrites the title or
// the clipboard, or answers back. The invisible format characters (InvisibleFormatCharAt),
// which reorder or hide text, are written out as "\uHHHH" too. Printable UTF-8 is left as it
// is; a backslash is not escaped, as the text is for reading, not for decoding (JSON is the
// exact form).
std::string TerminalText(std::string_view bytes, LineBreaks lineBreaks = LineBreaks::Escape);

// A JSON text with DEL, the C1 controls and the invisible format characters, which JSON
// writers leave raw, escaped as "\uHHHH". The JSON still decodes to the same values: those
// characters occur only inside strings.
std::string JsonTerminalSafe(std::string_view json);

// How many terminal columns valid UTF-8 takes: East Asian wide and fullwidth characters two,
// combining marks and zero-width characters none, everything else one.
std::size_t TerminalWidth(std::string_view utf8);

}  // namespace lanspotter
