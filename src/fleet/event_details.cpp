#include "fleet/event_details.h"

#include <array>
#include <utility>

namespace lanspotter {

std::string DurationText(std::int64_t seconds) {
  constexpr std::array<std::pair<std::int64_t, const char*>, 4> kUnits{
      {{86'400, "d"}, {3'600, "h"}, {60, "m"}, {1, "s"}}};
  if (seconds < 0) {
    seconds = 0;
  }
  for (std::size_t u = 0; u < kUnits.size(); ++u) {
    const auto [size, name] = kUnits[u];
    if (seconds >= size || u + 1 == kUnits.size()) {
      std::string text = std::to_string(seconds / size) + name;
      if (u + 1 < kUnits.size()) {
        const auto [next, nextName] = kUnits[u + 1];
        text += " " + std::to_string(seconds % size / next) + nextName;
      }
      return text;
    }
  }
  return {};
}

std::string ChangesText(const FleetEvent& event) {
  std::string text;
  for (const FieldChange& change : event.changed) {
    if (!text.empty()) {
      text += "; ";
    }
    text += change.field + ": " + change.before + " -> " + change.after;
  }
  return text;
}

std::string EventDetails(const FleetEvent& event) {
  switch (event.kind) {
    case FleetEventKind::Moved:
      return "from " + event.from;
    case FleetEventKind::Changed:
      return ChangesText(event);
    case FleetEventKind::Silent:
    case FleetEventKind::Back:
      return event.silentFor ? "silent for " + DurationText(*event.silentFor) : "";
    case FleetEventKind::Appeared:
    case FleetEventKind::Forgotten:
      break;
  }
  return {};
}

}  // namespace lanspotter
