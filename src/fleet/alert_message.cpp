#include "fleet/alert_message.h"

#include <nlohmann/json.hpp>

#include "discovery/last_seen_text.h"
#include "util/terminal_text.h"
#include "util/text.h"

namespace lanspotter {

namespace {

// One event as the receiver sees it; `name` apart, as the test event is no FleetEventKind.
nlohmann::json EventObject(std::string_view name, const FleetEvent& event) {
  nlohmann::json object = {{"event", name},
                           {"time", UtcTimeText(event.timeUtc)},
                           {"ip", ValidUtf8(event.ip)},
                           {"mac", ValidUtf8(event.mac)},
                           {"hostname", ValidUtf8(event.hostname)},
                           {"device_type", ValidUtf8(event.deviceType)}};
  if (event.silentFor) {
    object["silent_for"] = *event.silentFor;
  }
  if (!event.from.empty()) {
    object["from"] = ValidUtf8(event.from);
  }
  if (!event.changed.empty()) {
    auto changed = nlohmann::json::array();
    for (const FieldChange& change : event.changed) {
      changed.push_back({{"field", ValidUtf8(change.field)},
                         {"old", ValidUtf8(change.before)},
                         {"new", ValidUtf8(change.after)}});
    }
    object["changed"] = std::move(changed);
  }
  return object;
}

// "45 s", "12 min 5 s", "3 h 2 min", "2 d 4 h": as precise as a reader of an alert needs.
std::string Duration(std::int64_t seconds) {
  if (seconds < 60) {
    return std::to_string(seconds) + " s";
  }
  if (seconds < 3600) {
    return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
  }
  if (seconds < 86400) {
    return std::to_string(seconds / 3600) + " h " + std::to_string(seconds % 3600 / 60) + " min";
  }
  return std::to_string(seconds / 86400) + " d " + std::to_string(seconds % 86400 / 3600) + " h";
}

// "2026-12-18T09:12:03Z silent 10.77.0.5 rx-kitchen (RX-300) silent for 45 s".
std::string EventLine(std::string_view name, const FleetEvent& event) {
  std::string line = UtcTimeText(event.timeUtc);
  line.append(" ").append(name).append(" ").append(TerminalText(event.ip));
  if (!event.hostname.empty()) {
    line.append(" ").append(TerminalText(event.hostname));
  }
  if (!event.deviceType.empty()) {
    line.append(" (").append(TerminalText(event.deviceType)).append(")");
  }
  if (event.silentFor) {
    line.append(event.kind == FleetEventKind::Back ? " after " : " silent for ")
        .append(Duration(*event.silentFor));
    if (event.kind == FleetEventKind::Back) {
      line.append(" silent");
    }
  }
  if (!event.from.empty()) {
    line.append(" from ").append(TerminalText(event.from));
  }
  for (const FieldChange& change : event.changed) {
    line.append(" ")
        .append(TerminalText(change.field))
        .append(": ")
        .append(TerminalText(change.before))
        .append(" -> ")
        .append(TerminalText(change.after));
  }
  line.push_back('\n');
  return line;
}

std::string DroppedLine(std::uint64_t dropped) {
  return std::to_string(dropped) + " earlier event" + (dropped == 1 ? "" : "s") +
         " dropped: the alert queue was full\n";
}

}  // namespace

std::optional<AlertFormat> ParseAlertFormat(std::string_view text) {
  if (text == "json") {
    return AlertFormat::Json;
  }
  if (text == "text") {
    return AlertFormat::Text;
  }
  return std::nullopt;
}

std::string_view AlertContentType(AlertFormat format) {
  return format == AlertFormat::Json ? "application/json" : "text/plain; charset=utf-8";
}

AlertKinds AlertKinds::Default() {
  AlertKinds kinds;
  kinds.Add(FleetEventKind::Silent);
  kinds.Add(FleetEventKind::Back);
  return kinds;
}

std::optional<AlertKinds> ParseAlertKinds(std::string_view text) {
  if (text.empty() || text.back() == ',') {
    return std::nullopt;
  }
  std::vector<std::string> names;
  SplitText(",", text, names);
  AlertKinds kinds;
  for (const std::string& name : names) {
    const auto kind = EventKindFromName(name);
    if (!kind || *kind == FleetEventKind::Changed || *kind == FleetEventKind::Forgotten) {
      return std::nullopt;
    }
    kinds.Add(*kind);
  }
  return kinds;
}

std::string AlertBody(const std::vector<FleetEvent>& events, AlertFormat format,
                      std::uint64_t dropped) {
  if (format == AlertFormat::Text) {
    std::string text = dropped > 0 ? DroppedLine(dropped) : std::string();
    for (const FleetEvent& event : events) {
      text += EventLine(EventName(event.kind), event);
    }
    return text;
  }
  nlohmann::json document = {{"events", nlohmann::json::array()}};
  for (const FleetEvent& event : events) {
    document["events"].push_back(EventObject(EventName(event.kind), event));
  }
  if (dropped > 0) {
    document["dropped"] = dropped;
  }
  return document.dump();
}

std::string TestAlertBody(AlertFormat format, std::int64_t unixSeconds, std::string_view machine) {
  FleetEvent event;
  event.timeUtc = unixSeconds;
  event.hostname = std::string(machine);
  event.deviceType = "lanspotter-scan";
  if (format == AlertFormat::Text) {
    return EventLine("test", event);
  }
  nlohmann::json document = {{"events", nlohmann::json::array({EventObject("test", event)})}};
  return document.dump();
}

}  // namespace lanspotter
