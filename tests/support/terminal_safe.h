#pragma once

#include <cstddef>
#include <string>

namespace lanspotter::test {

// Where `text` holds the first character that would act on a terminal rather than be shown, or
// npos: a C0 control other than the line break (and CR before it, as CSV ends its lines), DEL,
// or a C1 control in UTF-8.
inline std::size_t FirstTerminalControl(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool lineEnd = c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
    const bool c1InUtf8 =
        c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if ((c < 0x20 && !lineEnd) || c == 0x7F || c1InUtf8) {
      return i;
    }
  }
  return std::string::npos;
}

}  // namespace lanspotter::test
