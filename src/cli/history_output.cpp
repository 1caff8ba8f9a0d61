#include "cli/history_output.h"

#include <array>
#include <nlohmann/json.hpp>

#include "discovery/device_export.h"
#include "discovery/last_seen_text.h"
#include "fleet/event_details.h"
#include "util/terminal_text.h"
#include "util/text.h"

namespace lanspotter::cli {

namespace {

constexpr std::array<const char*, 7> kCaptions{
    "Time (UTC)", "Event", "IP-Address", "MAC-Address", "Hostname", "Device Type", "Details"};
// Widths fixed in advance, as a watch's table; a longer text pushes the rest to the right.
constexpr std::array<std::size_t, 6> kWidths{20, 9, 15, 17, 16, 13};

std::string Row(const std::array<std::string, 7>& cells) {
  std::string line;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    line.append(cells[c]);
    if (c < kWidths.size()) {
      const std::size_t shown = TerminalWidth(cells[c]);
      line.append((shown < kWidths[c] ? kWidths[c] - shown : 0) + 2, ' ');
    }
  }
  line.erase(line.find_last_not_of(' ') + 1);
  return line + "\n";
}

}  // namespace

std::string FormatHistoryHeader(OutputFormat format) {
  switch (format) {
    case OutputFormat::Csv:
      return "Event,Time,IP-Address,MAC-Address,Hostname,Device Type,From,Silent For,Changed\r\n";
    case OutputFormat::Json:
      return {};
    case OutputFormat::Table:
      break;
  }
  std::array<std::string, 7> cells;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    cells[c] = kCaptions[c];
  }
  return Row(cells);
}

nlohmann::ordered_json HistoryEventJson(const FleetEvent& event) {
  nlohmann::ordered_json object;
  object["event"] = std::string(EventName(event.kind));
  object["time"] = UtcTimeText(event.timeUtc);
  object["ip"] = DisplayText(event.ip);
  object["mac"] = event.mac;
  object["hostname"] = DisplayText(event.hostname);
  object["device_type"] = DisplayText(event.deviceType);
  if (event.kind == FleetEventKind::Moved) {
    object["from"] = DisplayText(event.from);
  }
  if (event.silentFor) {
    object["silent_for"] = *event.silentFor;
  }
  if (event.kind == FleetEventKind::Changed) {
    nlohmann::ordered_json changed = nlohmann::ordered_json::object();
    for (const FieldChange& change : event.changed) {
      changed[change.field] = {{"old", DisplayText(change.before)},
                               {"new", DisplayText(change.after)}};
    }
    object["changed"] = std::move(changed);
  }
  return object;
}

std::string FormatHistoryLine(OutputFormat format, const FleetEvent& event) {
  const std::string name(EventName(event.kind));
  const std::string time = UtcTimeText(event.timeUtc);
  switch (format) {
    case OutputFormat::Csv:
      return name + "," + time + "," + CsvField(event.ip) + "," + CsvField(event.mac) + "," +
             CsvField(event.hostname) + "," + CsvField(event.deviceType) + "," +
             CsvField(event.from) + "," +
             (event.silentFor ? std::to_string(*event.silentFor) : std::string()) + "," +
             CsvField(ChangesText(event)) + "\r\n";
    case OutputFormat::Json:
      return JsonTerminalSafe(HistoryEventJson(event).dump()) + "\n";
    case OutputFormat::Table:
      break;
  }
  return Row({time, name, TerminalText(event.ip), event.mac, TerminalText(event.hostname),
              TerminalText(event.deviceType), TerminalText(EventDetails(event))});
}

}  // namespace lanspotter::cli
