#include "cli/device_output.h"

#include <algorithm>
#include <array>

#include "discovery/device_export.h"
#include "util/terminal_text.h"

namespace lanspotter::cli {

namespace {

// Columns of a watch in table form: widths fixed in advance, as rows come one at a time; a
// longer text pushes the rest of its row to the right.
constexpr std::array<std::size_t, 7> kWatchWidths{13, 15, 16, 16, 17, 12, 11};

std::string PadTo(std::string text, std::size_t width) {
  const std::size_t shown = TerminalWidth(text);
  if (shown < width) {
    text.append(width - shown, ' ');
  }
  return text;
}

std::string WatchTableRow(std::string_view mark, const std::vector<std::string>& cells) {
  std::string line(mark);
  for (std::size_t c = 0; c < cells.size(); ++c) {
    line.append("  ").append(PadTo(cells[c], kWatchWidths[c]));
  }
  line.erase(line.find_last_not_of(' ') + 1);
  return line + "\n";
}

std::vector<const ExportColumn*> ShownColumns(const std::vector<DeviceRecord>& devices) {
  std::vector<const ExportColumn*> shown;
  for (const ExportColumn& column : kExportColumns) {
    const bool optional =
        column.Field == &DeviceRecord::Uptime || column.Field == &DeviceRecord::Temperature;
    if (optional && std::none_of(devices.begin(), devices.end(), [&](const DeviceRecord& d) {
          return !(d.*column.Field).empty();
        })) {
      continue;
    }
    shown.push_back(&column);
  }
  return shown;
}

std::string_view EventMark(DeviceChangeKind kind) {
  switch (kind) {
    case DeviceChangeKind::Added:
      return "+";
    case DeviceChangeKind::Changed:
      return "~";
    case DeviceChangeKind::Removed:
      break;
  }
  return "-";
}

std::string_view EventName(DeviceChangeKind kind) {
  switch (kind) {
    case DeviceChangeKind::Added:
      return "added";
    case DeviceChangeKind::Changed:
      return "changed";
    case DeviceChangeKind::Removed:
      break;
  }
  return "removed";
}

}  // namespace

std::string FormatTable(const std::vector<DeviceRecord>& devices) {
  const std::vector<const ExportColumn*> columns = ShownColumns(devices);
  std::vector<std::vector<std::string>> rows;
  rows.emplace_back();
  for (const ExportColumn* column : columns) {
    rows.back().emplace_back(column->Caption);
  }
  for (const DeviceRecord& device : devices) {
    rows.emplace_back();
    for (const ExportColumn* column : columns) {
      rows.back().push_back(TerminalText(device.*column->Field));
    }
  }
  std::vector<std::size_t> widths(columns.size(), 0);
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      widths[c] = std::max(widths[c], TerminalWidth(row[c]));
    }
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line.append(row[c]);
      if (c + 1 < row.size()) {
        line.append(widths[c] - TerminalWidth(row[c]) + 2, ' ');
      }
    }
    out.append(line).append("\n");
  }
  return out;
}

std::string FormatWatchHeader(OutputFormat format) {
  switch (format) {
    case OutputFormat::Csv:
      return "Event," + CsvHeaderLine();
    case OutputFormat::Json:
      return {};
    case OutputFormat::Table:
      break;
  }
  std::vector<std::string> captions;
  for (const ExportColumn& column : kExportColumns) {
    captions.emplace_back(column.Caption);
  }
  return WatchTableRow(" ", captions);
}

std::string FormatWatchLine(OutputFormat format, const DeviceChange& change) {
  const DeviceRecord& device = change.Device;
  const std::string flapping =
      "flapping: " + std::to_string(change.Flapping) + " changes in the last minute";
  // The old address comes from the registry's own key; shown safe all the same.
  const bool moved = !change.MovedFrom.empty();
  const std::string from = TerminalText(change.MovedFrom);
  switch (format) {
    case OutputFormat::Csv:
      return std::string(EventMark(change.Kind)) + (moved ? " moved from " + from : "") +
             (change.Flapping > 0 ? " flapping" : "") + "," + CsvDeviceLine(device);
    case OutputFormat::Json: {
      nlohmann::ordered_json object;
      object["event"] = moved ? std::string("moved") : std::string(EventName(change.Kind));
      if (moved) {
        object["from"] = change.MovedFrom;
      }
      if (change.Flapping > 0) {
        object["flapping"] = change.Flapping;
      }
      object.update(JsonDevice(device));
      return JsonTerminalSafe(object.dump()) + "\n";
    }
    case OutputFormat::Table:
      break;
  }
  std::vector<std::string> cells;
  for (const ExportColumn& column : kExportColumns) {
    cells.push_back(TerminalText(device.*column.Field));
  }
  std::string line = WatchTableRow(EventMark(change.Kind), cells);
  if (moved) {
    line.insert(line.size() - 1, "  (moved from " + from + ")");
  }
  if (change.Flapping > 0) {
    line.insert(line.size() - 1, "  (" + flapping + ")");
  }
  return line;
}

}  // namespace lanspotter::cli
