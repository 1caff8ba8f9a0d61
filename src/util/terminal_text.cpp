#include "util/terminal_text.h"

#include <cstdint>

#include "util/text.h"

namespace lanspotter {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendEscape(std::string& out, std::string_view prefix, std::uint8_t value) {
  out.append(prefix);
  out.push_back(kHex[value >> 4]);
  out.push_back(kHex[value & 0x0F]);
}

// In valid UTF-8 a C1 control is the lead byte C2 followed by 80..9F.
bool IsC1At(std::string_view utf8, std::size_t i) {
  return static_cast<std::uint8_t>(utf8[i]) == 0xC2 && i + 1 < utf8.size() &&
         static_cast<std::uint8_t>(utf8[i + 1]) >= 0x80 &&
         static_cast<std::uint8_t>(utf8[i + 1]) <= 0x9F;
}

}  // namespace

std::string TerminalText(std::string_view bytes, LineBreaks lineBreaks) {
  const std::string utf8 = DisplayText(bytes);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(utf8[i]);
    const bool lineBreak = c == '\r' || c == '\n';
    if ((c < 0x20 || c == 0x7F) && !(lineBreak && lineBreaks == LineBreaks::Keep)) {
      AppendEscape(out, "\\x", c);
    } else if (IsC1At(utf8, i)) {
      AppendEscape(out, "\\u00", static_cast<std::uint8_t>(utf8[++i]));
    } else {
      out.push_back(utf8[i]);
    }
  }
  return out;
}

std::string JsonTerminalSafe(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (json[i] == 0x7F) {
      out.append("\\u007f");
    } else if (IsC1At(json, i)) {
      AppendEscape(out, "\\u00", static_cast<std::uint8_t>(json[++i]));
    } else {
      out.push_back(json[i]);
    }
  }
  return out;
}

}  // namespace lanspotter
