#include "discovery/device_sort_key.h"

#include <optional>
#include <string_view>

#include "net/address.h"

namespace lanspotter {

namespace {

template <typename T>
int Order(const T& a, const T& b) {
  return a < b ? -1 : b < a ? 1 : 0;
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
      return CompareValues(ReadDottedIPv4(a.IPAddress), a.IPAddress, ReadDottedIPv4(b.IPAddress),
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
