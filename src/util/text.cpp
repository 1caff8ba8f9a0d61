#include "util/text.h"

#include <cstdint>

namespace lanspotter {

namespace {
char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

void SplitLines(std::string_view text, std::vector<std::string>& lines) {
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) {
    lines.emplace_back(text.substr(start));
  }
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) {
      return false;
    }
  }
  return true;
}

std::string FoldAsciiCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    c = LowerAscii(c);
  }
  return folded;
}

std::size_t Utf8SequenceAt(std::string_view bytes, std::size_t i) {
  const auto c = static_cast<std::uint8_t>(bytes[i]);
  std::size_t extra = 0;
  std::uint32_t cp = 0;
  if (c < 0x80) {
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    extra = 1;
    cp = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2;
    cp = c & 0x0Fu;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3;
    cp = c & 0x07u;
  } else {
    return 0;
  }
  if (i + extra >= bytes.size()) {
    return 0;
  }
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto cc = static_cast<std::uint8_t>(bytes[i + k]);
    if ((cc & 0xC0u) != 0x80u) {
      return 0;
    }
    cp = (cp << 6) | (cc & 0x3Fu);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  return extra + 1;
}

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = Utf8SequenceAt(bytes, i);
    if (length == 0) {
      return false;
    }
    i += length;
  }
  return true;
}

std::string ValidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    if (const std::size_t length = Utf8SequenceAt(bytes, i); length > 0) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out.append("\xEF\xBF\xBD");  // U+FFFD
      ++i;
    }
  }
  return out;
}

std::string DisplayText(std::string_view bytes) {
  if (IsValidUtf8(bytes)) {
    return std::string(bytes);
  }
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    const auto c = static_cast<std::uint8_t>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::size_t DecodeUtf8At(std::string_view utf8, std::size_t i, char32_t& codePoint) {
  const auto lead = static_cast<std::uint8_t>(utf8[i]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  codePoint = length == 1   ? lead
              : length == 2 ? (lead & 0x1Fu)
              : length == 3 ? (lead & 0x0Fu)
                            : (lead & 0x07u);
  for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
    codePoint = (codePoint << 6) | (static_cast<std::uint8_t>(utf8[i + k]) & 0x3Fu);
  }
  return length;
}

namespace {

bool IsInvisibleFormatChar(char32_t c) {
  return c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
         c == 0x2060 || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

}  // namespace

std::size_t InvisibleFormatCharAt(std::string_view utf8, std::size_t i, char32_t& codePoint) {
  const auto lead = static_cast<std::uint8_t>(utf8[i]);
  // Only these lead bytes start one: D8 (U+061C), E2 (U+20xx), EF (U+FEFF).
  if (lead != 0xD8 && lead != 0xE2 && lead != 0xEF) {
    return 0;
  }
  char32_t c = 0;
  const std::size_t length = DecodeUtf8At(utf8, i, c);
  if (i + length > utf8.size() || !IsInvisibleFormatChar(c)) {
    return 0;
  }
  codePoint = c;
  return length;
}

std::string VisibleText(std::string_view bytes) {
  const std::string utf8 = DisplayText(bytes);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    if (const std::size_t length = InvisibleFormatCharAt(utf8, i, c); length > 0) {
      out.append("\xEF\xBF\xBD");  // U+FFFD
      i += length;
    } else {
      out.push_back(utf8[i++]);
    }
  }
  return out;
}

void SplitText(std::string_view separator, std::string_view text,
               std::vector<std::string>& pieces) {
  pieces.clear();
  if (separator == "\r\n") {
    SplitLines(text, pieces);
    return;
  }
  std::size_t start = 0;
  while (start < text.size()) {
    const auto at = separator.empty() ? std::string_view::npos : text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return;
    }
    pieces.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

}  // namespace lanspotter
