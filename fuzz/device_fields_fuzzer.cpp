// The readers of a reply's fields (uptime, temperature, MAC address, version) and the sort's
// comparisons built on them. The input is two texts parted by the first line feed.
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "discovery/device_sort_key.h"
#include "discovery/device_values.h"

using namespace lanspotter;

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

int Sign(int order) {
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// What was read prints as a text that reads back as the same value.
void CheckReader(std::string_view text) {
  if (const auto seconds = ParseUptime(text)) {
    Check(*seconds >= 0);
    if (*seconds < 1'000'000'000'000) {
      Check(ParseUptime(std::to_string(*seconds)) == seconds);
    }
  }
  if (const auto celsius = ParseTemperature(text)) {
    Check(std::isfinite(*celsius));
    std::array<char, 400> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *celsius,
                                         std::chars_format::fixed);
    Check(ec == std::errc());
    Check(ParseTemperature(std::string_view(buffer.data(), end - buffer.data())) == celsius);
  }
  if (const auto mac = ParseMac(text)) {
    Check(*mac < (std::uint64_t{1} << 48));
    Check(ParseMac(MacText(*mac)) == mac);
  }
  const VersionParts parts = ParseVersion(text);
  Check(parts.Count <= parts.Numbers.size());
}

DeviceRecord Record(std::string_view text) {
  DeviceRecord r;
  for (std::string* field : {&r.DeviceType, &r.IPAddress, &r.Hostname, &r.SoftwareVersion,
                             &r.MACAddress, &r.Uptime, &r.Temperature}) {
    field->assign(text);
  }
  ReadValues(r);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto split = input.find('\n');
  const std::string_view first = input.substr(0, split);
  const std::string_view second = split == std::string_view::npos ? "" : input.substr(split + 1);
  CheckReader(first);
  CheckReader(second);
  // Each field's order is antisymmetric and a record equals itself, in every field.
  const DeviceRecord a = Record(first);
  const DeviceRecord b = Record(second);
  for (std::size_t f = 0; f < kDeviceFieldCount; ++f) {
    const auto field = static_cast<DeviceField>(f);
    Check(CompareFields(field, a, a) == 0);
    Check(Sign(CompareFields(field, a, b)) == -Sign(CompareFields(field, b, a)));
    Check(!(SortsBefore(field, a, b, true) && SortsBefore(field, b, a, true)));
  }
  return 0;
}
