#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanspotter {

// What happened to one device, as the history keeps it and alerts tell it.
enum class FleetEventKind { Appeared, Silent, Back, Changed, Moved, Forgotten };

// One field of a changed device, as texts the way the device sent them.
struct FieldChange {
  std::string field;
  std::string before;
  std::string after;

  bool operator==(const FieldChange&) const = default;
};

struct FleetEvent {
  FleetEventKind kind = FleetEventKind::Appeared;
  // Unix seconds, UTC.
  std::int64_t timeUtc = 0;
  std::string ip;
  // Normalised (lower case, colons) when the device sent a well-formed one, empty otherwise.
  std::string mac;
  std::string hostname;
  std::string deviceType;
  // Moved: the address the device answered from before.
  std::string from;
  // Changed: the fields that changed.
  std::vector<FieldChange> changed;
  // Silent: seconds since the last reply; back: how long the device was silent.
  std::optional<std::int64_t> silentFor;

  bool operator==(const FleetEvent&) const = default;
};

// "appeared", "silent", "back", "changed", "moved", "forgotten": the names in every output.
std::string_view EventName(FleetEventKind kind);
std::optional<FleetEventKind> EventKindFromName(std::string_view name);

}  // namespace lanspotter
