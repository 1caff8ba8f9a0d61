#include "fleet/fleet_event.h"

#include <array>
#include <utility>

namespace lanspotter {

namespace {

constexpr std::array<std::pair<FleetEventKind, std::string_view>, 6> kNames{{
    {FleetEventKind::Appeared, "appeared"},
    {FleetEventKind::Silent, "silent"},
    {FleetEventKind::Back, "back"},
    {FleetEventKind::Changed, "changed"},
    {FleetEventKind::Moved, "moved"},
    {FleetEventKind::Forgotten, "forgotten"},
}};

}  // namespace

std::string_view EventName(FleetEventKind kind) {
  for (const auto& [k, name] : kNames) {
    if (k == kind) {
      return name;
    }
  }
  return "appeared";
}

std::optional<FleetEventKind> EventKindFromName(std::string_view name) {
  for (const auto& [kind, n] : kNames) {
    if (n == name) {
      return kind;
    }
  }
  return std::nullopt;
}

}  // namespace lanspotter
