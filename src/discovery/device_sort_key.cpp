#include "discovery/device_sort_key.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lanspotter {

namespace {

template <typename T>
int Order(const T& a, const T& b) {
  return a < b ? -1 : b < a ? 1 : 0;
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

// Values of the field's kind first, ordered by value; the others after them, as text.
template <typename Value>
int CompareValues(const std::optional<Value>& x, std::string_view a, const std::optional<Value>& y,
                  std::string_view b) {
  if (x && y) {
    return Order(*x, *y);
  }
  if (x || y) {
    return x ? -1 : 1;
  }
  return CompareDottedText(a, b);
}

}  // namespace

int CompareFields(DeviceField field, const DeviceRecord& a, const DeviceRecord& b) {
  const DeviceValues& x = a.Values;
  const DeviceValues& y = b.Values;
  switch (field) {
    case DeviceField::IPAddress:
      return CompareValues(AddressValue(a.IPAddress), a.IPAddress, AddressValue(b.IPAddress),
                           b.IPAddress);
    case DeviceField::SoftwareVersion:
      return CompareVersions(x.Version(), a.SoftwareVersion, y.Version(), b.SoftwareVersion);
    case DeviceField::Uptime:
      return CompareValues(x.UptimeSeconds(), a.Uptime, y.UptimeSeconds(), b.Uptime);
    case DeviceField::Temperature:
      return CompareValues(x.TemperatureCelsius(), a.Temperature, y.TemperatureCelsius(),
                           b.Temperature);
    case DeviceField::MACAddress:
      return CompareValues(x.Mac(), a.MACAddress, y.Mac(), b.MACAddress);
    case DeviceField::LastSeen:
      return Order(a.LastSeenUtc, b.LastSeenUtc);
    case DeviceField::DeviceType:
    case DeviceField::Hostname:
      break;
  }
  return CompareCaseless(FieldText(a, field), FieldText(b, field));
}

bool SortsBefore(DeviceField field, const DeviceRecord& a, const DeviceRecord& b, bool ascending) {
  // Every record has a time; a text field may be empty.
  if (field != DeviceField::LastSeen) {
    const bool emptyA = FieldText(a, field).empty();
    const bool emptyB = FieldText(b, field).empty();
    if (emptyA || emptyB) {
      return !emptyA && emptyB;
    }
  }
  const int order = CompareFields(field, a, b);
  return ascending ? order < 0 : order > 0;
}

}  // namespace lanspotter
