#include "update/update_version.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace lanspotter {

namespace {

bool IsDigit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

struct Version {
  std::vector<std::string_view> numbers;  // without leading zeros
  std::string_view suffix;
};

Version Split(std::string_view text) {
  Version version;
  std::size_t at = 0;
  while (at < text.size() && IsDigit(text[at])) {
    const std::size_t start = at;
    while (at < text.size() && IsDigit(text[at])) {
      ++at;
    }
    std::string_view number = text.substr(start, at - start);
    number.remove_prefix(std::min(number.find_first_not_of('0'), number.size()));
    version.numbers.push_back(number);
    if (at + 1 < text.size() && text[at] == '.' && IsDigit(text[at + 1])) {
      ++at;
    } else {
      break;
    }
  }
  version.suffix = text.substr(at);
  return version;
}

// Negative, zero or positive as `a` is below, equal to or above `b`; digit runs count as
// numbers.
int CompareNatural(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      const std::size_t iEnd = std::min(a.find_first_not_of("0123456789", i), a.size());
      const std::size_t jEnd = std::min(b.find_first_not_of("0123456789", j), b.size());
      std::string_view x = a.substr(i, iEnd - i);
      std::string_view y = b.substr(j, jEnd - j);
      x.remove_prefix(std::min(x.find_first_not_of('0'), x.size()));
      y.remove_prefix(std::min(y.find_first_not_of('0'), y.size()));
      if (x.size() != y.size()) {
        return x.size() < y.size() ? -1 : 1;
      }
      if (const int c = x.compare(y); c != 0) {
        return c;
      }
      i = iEnd;
      j = jEnd;
    } else if (a[i] != b[j]) {
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
    } else {
      ++i;
      ++j;
    }
  }
  return (i < a.size()) - (j < b.size());
}

// A pre-release suffix; build data ("+...") counts as none.
std::string_view Release(std::string_view suffix) {
  return !suffix.empty() && suffix.front() == '+' ? std::string_view() : suffix;
}

}  // namespace

bool IsVersionText(const std::string& text) {
  if (text.empty() || text.size() > kMaxVersionLength || !IsDigit(text.front())) {
    return false;
  }
  const std::string_view suffix = Split(text).suffix;
  return (suffix.empty() || (!IsDigit(suffix.front()) && suffix.front() != '.')) &&
         std::all_of(suffix.begin(), suffix.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
                  std::string_view(".+-_~").find(c) != std::string_view::npos;
         });
}

bool IsLaterVersion(const std::string& announced, const std::string& current) {
  const Version a = Split(announced);
  const Version b = Split(current);
  for (std::size_t i = 0; i < std::max(a.numbers.size(), b.numbers.size()); ++i) {
    const std::string_view x = i < a.numbers.size() ? a.numbers[i] : std::string_view();
    const std::string_view y = i < b.numbers.size() ? b.numbers[i] : std::string_view();
    if (x.size() != y.size()) {
      return x.size() > y.size();
    }
    if (const int c = x.compare(y); c != 0) {
      return c > 0;
    }
  }
  const std::string_view x = Release(a.suffix);
  const std::string_view y = Release(b.suffix);
  if (x.empty() || y.empty()) {
    return x.empty() && !y.empty();
  }
  return CompareNatural(x, y) > 0;
}

}  // namespace lanspotter
