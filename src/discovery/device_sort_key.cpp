#include "discovery/device_sort_key.h"

#include <charconv>
#include <cstdint>
#include <optional>

namespace lanspotter {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

template <typename T>
int Order(const T& a, const T& b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

int CompareText(std::string_view a, std::string_view b) {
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

// Digit runs compare by their value, whatever their length; other runs as text. "1.10" comes
// after "1.9", "2.0-rc" after "2.0".
int CompareDotted(std::string_view a, std::string_view b) {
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
      order = CompareText(runA, runB);
    }
    if (order != 0) {
      return order < 0 ? -1 : 1;
    }
    i = endA;
    j = endB;
  }
  return Order(a.size() - i, b.size() - j);
}

std::optional<std::uint32_t> AddressValue(std::string_view text) {
  std::uint32_t value = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (text.empty() || text.front() != '.') {
        return std::nullopt;
      }
      text.remove_prefix(1);
    }
    unsigned byte = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), byte);
    const auto length = static_cast<std::size_t>(end - text.data());
    if (error != std::errc() || length > 3 || byte > 255) {
      return std::nullopt;
    }
    value = (value << 8) | byte;
    text.remove_prefix(length);
  }
  return text.empty() ? std::optional(value) : std::nullopt;
}

// "109d", "3d 04:05", "04:05:06", "5h 3m", "12s": seconds. Devices write days with a "d" and
// the time of day as hh:mm or hh:mm:ss.
std::optional<std::int64_t> UptimeSeconds(std::string_view text) {
  std::int64_t total = 0;
  bool any = false;
  while (!text.empty()) {
    if (text.front() == ' ') {
      text.remove_prefix(1);
      continue;
    }
    std::int64_t parts[3] = {0, 0, 0};
    int count = 0;
    for (;;) {
      std::int64_t number = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
      if (error != std::errc() || number < 0 || number > (std::int64_t{1} << 40)) {
        return std::nullopt;
      }
      text.remove_prefix(static_cast<std::size_t>(end - text.data()));
      parts[count++] = number;
      if (count < 3 && !text.empty() && text.front() == ':') {
        text.remove_prefix(1);
        continue;
      }
      break;
    }
    if (count > 1) {
      // hh:mm or hh:mm:ss
      total +=
          count == 2 ? parts[0] * 3600 + parts[1] * 60 : parts[0] * 3600 + parts[1] * 60 + parts[2];
    } else {
      const char unit = text.empty() ? ' ' : Lower(text.front());
      const std::int64_t scale = unit == 'd' ? 86400 : unit == 'h' ? 3600 : unit == 'm' ? 60 : 1;
      if (unit == 'd' || unit == 'h' || unit == 'm' || unit == 's') {
        text.remove_prefix(1);
      } else if (!text.empty() && text.front() != ' ') {
        return std::nullopt;
      }
      total += parts[0] * scale;
    }
    any = true;
  }
  return any ? std::optional(total) : std::nullopt;
}

// "48.3", "-5", "+7.25", also with a unit after it ("48.3 C").
std::optional<double> TemperatureValue(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) {
    return std::nullopt;
  }
  const std::string_view rest = text.substr(static_cast<std::size_t>(end - text.data()));
  return rest.empty() || rest.front() == ' ' ? std::optional(value) : std::nullopt;
}

// Values of the field's kind first, ordered by `value`; the others after them, as text.
template <typename Parse>
int CompareParsed(std::string_view a, std::string_view b, Parse parse) {
  const auto x = parse(a);
  const auto y = parse(b);
  if (x && y) {
    return Order(*x, *y);
  }
  if (x || y) {
    return x ? -1 : 1;
  }
  return CompareDotted(a, b);
}

}  // namespace

int CompareFieldValues(DeviceField field, std::string_view a, std::string_view b) {
  switch (field) {
    case DeviceField::IPAddress:
      return CompareParsed(a, b, AddressValue);
    case DeviceField::SoftwareVersion:
      return CompareDotted(a, b);
    case DeviceField::Uptime:
      return CompareParsed(a, b, UptimeSeconds);
    case DeviceField::Temperature:
      return CompareParsed(a, b, TemperatureValue);
    case DeviceField::DeviceType:
    case DeviceField::Hostname:
    case DeviceField::MACAddress:
    // Its shown text, year first, sorts as its time.
    case DeviceField::LastSeen:
      break;
  }
  return CompareText(a, b);
}

bool SortsBefore(DeviceField field, std::string_view a, std::string_view b, bool ascending) {
  if (a.empty() || b.empty()) {
    return !a.empty() && b.empty();
  }
  const int order = CompareFieldValues(field, a, b);
  return ascending ? order < 0 : order > 0;
}

}  // namespace lanspotter

namespace lanspotter {

int CompareLastSeen(std::int32_t a, std::int32_t b) {
  const auto difference =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
  return difference < 0 ? -1 : difference > 0 ? 1 : 0;
}

}  // namespace lanspotter
