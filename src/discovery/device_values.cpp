#include "discovery/device_values.h"

#include "discovery/device_record.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace lanspotter {

namespace {

// More digits than any uptime has: keeps the arithmetic far from overflow.
constexpr std::size_t kMaxDigits = 12;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

int HexDigit(char c) {
  if (IsDigit(c)) {
    return c - '0';
  }
  const char lower = Lower(c);
  return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

template <typename T>
int Order(const T& a, const T& b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

void SkipBlanks(std::string_view& text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
}

// A run of 1 to `maxDigits` digits at the start of `text`, taken off it.
std::optional<std::int64_t> TakeNumber(std::string_view& text, std::size_t maxDigits) {
  std::size_t digits = 0;
  while (digits < text.size() && IsDigit(text[digits])) {
    ++digits;
  }
  if (digits == 0 || digits > maxDigits) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + digits, value);
  text.remove_prefix(digits);
  return value;
}

// The seconds of a unit word at the start of `text`, taken off it; 0 for none.
std::int64_t TakeUnit(std::string_view& text) {
  std::size_t letters = 0;
  while (letters < text.size() && Lower(text[letters]) >= 'a' && Lower(text[letters]) <= 'z') {
    ++letters;
  }
  const std::string_view word = text.substr(0, letters);
  struct Unit {
    std::string_view name;
    std::int64_t seconds;
  };
  static constexpr Unit kUnits[] = {
      {"d", 86400},    {"day", 86400},  {"days", 86400}, {"h", 3600}, {"hr", 3600},  {"hrs", 3600},
      {"hour", 3600},  {"hours", 3600}, {"m", 60},       {"min", 60}, {"mins", 60},  {"minute", 60},
      {"minutes", 60}, {"s", 1},        {"sec", 1},      {"secs", 1}, {"second", 1}, {"seconds", 1},
  };
  for (const Unit& unit : kUnits) {
    if (CompareCaseless(word, unit.name) == 0) {
      text.remove_prefix(letters);
      return unit.seconds;
    }
  }
  return 0;
}

// The rest of "H:MM" or "H:MM:SS" after the hours, taken off `text`: minutes and seconds of one
// or two digits, below 60.
std::optional<std::int64_t> TakeClock(std::int64_t hours, std::string_view& text) {
  std::int64_t seconds = hours * 3600;
  std::int64_t scale = 60;
  for (int part = 0; part < 2 && !text.empty() && text.front() == ':'; ++part) {
    text.remove_prefix(1);
    const auto value = TakeNumber(text, 2);
    if (!value || *value >= 60) {
      return std::nullopt;
    }
    seconds += *value * scale;
    scale = 1;
  }
  return scale == 60 ? std::nullopt : std::optional(seconds);
}

}  // namespace

int CompareCaseless(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(Lower(a[i]));
    const auto y = static_cast<unsigned char>(Lower(b[i]));
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  return Order(a.size(), b.size());
}

std::optional<std::int64_t> ParseUptime(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && std::all_of(text.begin(), text.end(), IsDigit)) {
    return TakeNumber(text, kMaxDigits);
  }
  std::int64_t total = 0;
  // The unit of the part before, in seconds: each part stays below it, and comes after it.
  std::int64_t bound = 0;
  bool any = false;
  while (!text.empty()) {
    const auto number = TakeNumber(text, kMaxDigits);
    if (!number) {
      return std::nullopt;
    }
    if (!text.empty() && text.front() == ':') {
      // A clock is the whole rest, alone or after the days.
      const auto clock = TakeClock(*number, text);
      if (!clock || !text.empty() || (any && (bound != 86400 || *clock >= bound))) {
        return std::nullopt;
      }
      return total + *clock;
    }
    SkipBlanks(text);
    const std::int64_t unit = TakeUnit(text);
    if (unit == 0 || (any && (unit >= bound || *number * unit >= bound))) {
      return std::nullopt;
    }
    total += *number * unit;
    bound = unit;
    any = true;
    SkipBlanks(text);
  }
  return any ? std::optional(total) : std::nullopt;
}

std::optional<double> ParseTemperature(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') {
      return std::nullopt;
    }
  }
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::uint64_t> ParseMac(std::string_view text) {
  text = Trim(text);
  // Groups of hex digits parted by one separator; `count` groups of `minDigits` to `maxDigits`.
  const auto groups = [&](char separator, int count, std::size_t minDigits,
                          std::size_t maxDigits) -> std::optional<std::uint64_t> {
    std::uint64_t value = 0;
    std::string_view rest = text;
    for (int group = 0; group < count; ++group) {
      if (group > 0) {
        if (rest.empty() || rest.front() != separator) {
          return std::nullopt;
        }
        rest.remove_prefix(1);
      }
      std::size_t digits = 0;
      std::uint64_t part = 0;
      while (digits < rest.size() && digits < maxDigits && HexDigit(rest[digits]) >= 0) {
        part = part * 16 + static_cast<std::uint64_t>(HexDigit(rest[digits]));
        ++digits;
      }
      if (digits < minDigits) {
        return std::nullopt;
      }
      value = (value << (48 / count)) | part;
      rest.remove_prefix(digits);
    }
    return rest.empty() ? std::optional(value) : std::nullopt;
  };
  for (const char separator : {':', '-'}) {
    if (const auto mac = groups(separator, 6, 1, 2)) {
      return mac;
    }
  }
  if (const auto mac = groups('.', 3, 4, 4)) {
    return mac;
  }
  return groups('\0', 1, 12, 12);
}

std::string MacText(std::uint64_t mac) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (int shift = 40; shift >= 0; shift -= 8) {
    if (!text.empty()) {
      text.push_back(':');
    }
    text.push_back(kHex[(mac >> (shift + 4)) & 0xF]);
    text.push_back(kHex[(mac >> shift) & 0xF]);
  }
  return text;
}

VersionParts ParseVersion(std::string_view text) {
  VersionParts parts;
  while (parts.Count < parts.Numbers.size() && !text.empty() && IsDigit(text.front())) {
    std::size_t digits = 0;
    while (digits < text.size() && IsDigit(text[digits])) {
      ++digits;
    }
    std::string_view run = text.substr(0, digits);
    run.remove_prefix(std::min(run.find_first_not_of('0'), run.size() - 1));
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), value);
    const bool fits = ec == std::errc() && value < VersionParts::kBeyond;
    parts.Numbers[parts.Count++] = fits ? static_cast<std::uint16_t>(value) : VersionParts::kBeyond;
    text.remove_prefix(digits);
    if (!fits || text.size() < 2 || text.front() != '.' || !IsDigit(text[1])) {
      break;
    }
    text.remove_prefix(1);
  }
  return parts;
}

int CompareDottedText(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const bool digitA = IsDigit(a[i]);
    const bool digitB = IsDigit(b[j]);
    if (digitA != digitB) {
      return digitA ? -1 : 1;
    }
    std::size_t endA = i;
    std::size_t endB = j;
    while (endA < a.size() && IsDigit(a[endA]) == digitA) {
      ++endA;
    }
    while (endB < b.size() && IsDigit(b[endB]) == digitB) {
      ++endB;
    }
    std::string_view runA = a.substr(i, endA - i);
    std::string_view runB = b.substr(j, endB - j);
    int order = 0;
    if (digitA) {
      runA.remove_prefix(std::min(runA.find_first_not_of('0'), runA.size()));
      runB.remove_prefix(std::min(runB.find_first_not_of('0'), runB.size()));
      order = runA.size() != runB.size() ? Order(runA.size(), runB.size()) : runA.compare(runB);
    } else {
      order = CompareCaseless(runA, runB);
    }
    if (order != 0) {
      return order < 0 ? -1 : 1;
    }
    i = endA;
    j = endB;
  }
  return Order(a.size() - i, b.size() - j);
}

int CompareVersions(const VersionParts& a, std::string_view textA, const VersionParts& b,
                    std::string_view textB) {
  if ((a.Count == 0) != (b.Count == 0)) {
    return a.Count == 0 ? 1 : -1;
  }
  for (std::size_t i = 0; i < std::min(a.Count, b.Count); ++i) {
    if (a.Numbers[i] != b.Numbers[i]) {
      return Order(a.Numbers[i], b.Numbers[i]);
    }
  }
  if (a.Count != b.Count) {
    return Order(a.Count, b.Count);
  }
  return CompareDottedText(textA, textB);
}

std::optional<std::int64_t> DeviceValues::UptimeSeconds() const {
  return uptime_ >= 0 ? std::optional(uptime_) : std::nullopt;
}

std::optional<double> DeviceValues::TemperatureCelsius() const {
  return std::isfinite(celsius_) ? std::optional(celsius_) : std::nullopt;
}

std::optional<std::uint64_t> DeviceValues::Mac() const {
  if (!hasMac_) {
    return std::nullopt;
  }
  std::uint64_t mac = 0;
  for (const std::uint8_t byte : mac_) {
    mac = (mac << 8) | byte;
  }
  return mac;
}

VersionParts DeviceValues::Version() const {
  VersionParts parts;
  parts.Numbers = versionNumbers_;
  parts.Count = versionCount_;
  return parts;
}

void DeviceValues::SetUptime(std::string_view text) {
  uptime_ = ParseUptime(text).value_or(-1);
}

void DeviceValues::SetTemperature(std::string_view text) {
  celsius_ = ParseTemperature(text).value_or(-std::numeric_limits<double>::infinity());
}

void DeviceValues::SetMac(std::string_view text) {
  const auto mac = ParseMac(text);
  hasMac_ = mac.has_value();
  for (std::size_t i = 0; i < mac_.size(); ++i) {
    mac_[i] = static_cast<std::uint8_t>(hasMac_ ? *mac >> (40 - 8 * i) : 0);
  }
}

void DeviceValues::SetVersion(std::string_view text) {
  const VersionParts parts = ParseVersion(text);
  versionNumbers_ = parts.Numbers;
  versionCount_ = parts.Count;
}

void ReadValues(DeviceRecord& record) {
  record.Values.SetUptime(record.Uptime);
  record.Values.SetTemperature(record.Temperature);
  record.Values.SetMac(record.MACAddress);
  record.Values.SetVersion(record.SoftwareVersion);
}

}  // namespace lanspotter
