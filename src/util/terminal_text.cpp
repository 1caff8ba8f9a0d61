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

void AppendCodePoint(std::string& out, char32_t c) {
  out.append("\\u");
  for (int shift = 12; shift >= 0; shift -= 4) {
    out.push_back(kHex[(c >> shift) & 0x0F]);
  }
}

struct Range {
  char32_t first, last;
};

// Combining marks and other characters that take no column of their own.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F},   {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5},   {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x061C, 0x061C}, {0x064B, 0x065F},
    {0x0670, 0x0670},   {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED},
    {0x0900, 0x0902},   {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0E31, 0x0E31},
    {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E}, {0x1160, 0x11FF}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F},   {0x202A, 0x202E}, {0x2060, 0x2064}, {0x2066, 0x206F}, {0x20D0, 0x20FF},
    {0x302A, 0x302D},   {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF},
    {0xE0000, 0xE0FFF},
};

// East Asian wide and fullwidth characters, and the emoji shown two columns wide.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x2E80, 0x303E},
    {0x3041, 0x3247},   {0x3250, 0x4DBF},   {0x4E00, 0xA4CF},   {0xA960, 0xA97F},
    {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <std::size_t N>
bool InRanges(const Range (&ranges)[N], char32_t c) {
  for (const Range& r : ranges) {
    if (c >= r.first && c <= r.last) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::size_t TerminalWidth(std::string_view utf8) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    i += DecodeUtf8At(utf8, i, c);
    width += InRanges(kZeroWidth, c) ? 0 : InRanges(kWide, c) ? 2 : 1;
  }
  return width;
}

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
    } else if (char32_t hidden = 0;
               const std::size_t length = InvisibleFormatCharAt(utf8, i, hidden)) {
      AppendCodePoint(out, hidden);
      i += length - 1;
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
    } else if (char32_t hidden = 0;
               const std::size_t length = InvisibleFormatCharAt(json, i, hidden)) {
      AppendCodePoint(out, hidden);
      i += length - 1;
    } else {
      out.push_back(json[i]);
    }
  }
  return out;
}

}  // namespace lanspotter
