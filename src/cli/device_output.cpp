#include "cli/device_output.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "util/terminal_text.h"
#include "util/text.h"

namespace lanspotter::cli {

namespace {

struct Column {
  const char* caption;
  std::string DeviceRecord::*field;
};

constexpr std::array<Column, 7> kColumns{{
    {"Device Type", &DeviceRecord::DeviceType},
    {"IP-Address", &DeviceRecord::IPAddress},
    {"Hostname", &DeviceRecord::Hostname},
    {"Software-Version", &DeviceRecord::SoftwareVersion},
    {"MAC-Address", &DeviceRecord::MACAddress},
    {"Uptime", &DeviceRecord::Uptime},
    {"Temperature", &DeviceRecord::Temperature},
}};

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

std::vector<const Column*> ShownColumns(const std::vector<DeviceRecord>& devices) {
  std::vector<const Column*> shown;
  for (const Column& column : kColumns) {
    const bool optional =
        column.field == &DeviceRecord::Uptime || column.field == &DeviceRecord::Temperature;
    if (optional && std::none_of(devices.begin(), devices.end(), [&](const DeviceRecord& d) {
          return !(d.*column.field).empty();
        })) {
      continue;
    }
    shown.push_back(&column);
  }
  return shown;
}

// A plain decimal number with an optional sign, as a temperature may be: a spreadsheet reads
// it as the number it is.
bool IsPlainNumber(std::string_view text) {
  std::size_t at = text[0] == '-' || text[0] == '+' ? 1 : 0;
  bool digits = false;
  bool point = false;
  for (; at < text.size(); ++at) {
    if (text[at] >= '0' && text[at] <= '9') {
      digits = true;
    } else if (text[at] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

// A spreadsheet takes a cell that begins with = + - @ (or a tab or CR) for a formula; such
// a cell gets a leading apostrophe, so that it is shown as the text it is.
std::string SpreadsheetSafe(std::string text) {
  if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos &&
      !IsPlainNumber(text)) {
    text.insert(0, 1, '\'');
  }
  return text;
}

std::string CsvField(const std::string& bytes) {
  // Line breaks stay: the quotes keep them inside their field.
  const std::string text = SpreadsheetSafe(TerminalText(bytes, LineBreaks::Keep));
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    return text;
  }
  std::string quoted = "\"";
  for (char c : text) {
    quoted.push_back(c);
    if (c == '"') {
      quoted.push_back('"');
    }
  }
  quoted.push_back('"');
  return quoted;
}

std::string CsvHeader() {
  std::string line = "Last Seen";
  for (const Column& column : kColumns) {
    line.append(",").append(column.caption);
  }
  return line + "\r\n";
}

std::string CsvRow(const DeviceRecord& device) {
  std::string line = std::to_string(device.LastSeen);
  for (const Column& column : kColumns) {
    line.append(",").append(CsvField(device.*column.field));
  }
  return line + "\r\n";
}

nlohmann::ordered_json JsonObject(const DeviceRecord& device) {
  nlohmann::ordered_json object;
  object["LastSeen"] = device.LastSeen;
  object["DeviceType"] = DisplayText(device.DeviceType);
  object["IPAddress"] = DisplayText(device.IPAddress);
  object["Hostname"] = DisplayText(device.Hostname);
  object["SoftwareVersion"] = DisplayText(device.SoftwareVersion);
  object["MACAddress"] = DisplayText(device.MACAddress);
  object["Uptime"] = DisplayText(device.Uptime);
  object["Temperature"] = DisplayText(device.Temperature);
  return object;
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
  const std::vector<const Column*> columns = ShownColumns(devices);
  std::vector<std::vector<std::string>> rows;
  rows.emplace_back();
  for (const Column* column : columns) {
    rows.back().emplace_back(column->caption);
  }
  for (const DeviceRecord& device : devices) {
    rows.emplace_back();
    for (const Column* column : columns) {
      rows.back().push_back(TerminalText(device.*column->field));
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

std::string FormatCsv(const std::vector<DeviceRecord>& devices) {
  std::string out = CsvHeader();
  for (const DeviceRecord& device : devices) {
    out.append(CsvRow(device));
  }
  return out;
}

std::string FormatJson(const std::vector<DeviceRecord>& devices) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const DeviceRecord& device : devices) {
    array.push_back(JsonObject(device));
  }
  return JsonTerminalSafe(array.dump(2)) + "\n";
}

std::string FormatWatchHeader(OutputFormat format) {
  switch (format) {
    case OutputFormat::Csv:
      return "Event," + CsvHeader();
    case OutputFormat::Json:
      return {};
    case OutputFormat::Table:
      break;
  }
  std::vector<std::string> captions;
  for (const Column& column : kColumns) {
    captions.emplace_back(column.caption);
  }
  return WatchTableRow(" ", captions);
}

std::string FormatWatchLine(OutputFormat format, const DeviceChange& change) {
  const DeviceRecord& device = change.Device;
  const std::string flapping =
      "flapping: " + std::to_string(change.Flapping) + " changes in the last minute";
  switch (format) {
    case OutputFormat::Csv:
      return std::string(EventMark(change.Kind)) + (change.Flapping > 0 ? " flapping" : "") + "," +
             CsvRow(device);
    case OutputFormat::Json: {
      nlohmann::ordered_json object;
      object["event"] = std::string(EventName(change.Kind));
      if (change.Flapping > 0) {
        object["flapping"] = change.Flapping;
      }
      object.update(JsonObject(device));
      return JsonTerminalSafe(object.dump()) + "\n";
    }
    case OutputFormat::Table:
      break;
  }
  std::vector<std::string> cells;
  for (const Column& column : kColumns) {
    cells.push_back(TerminalText(device.*column.field));
  }
  std::string line = WatchTableRow(EventMark(change.Kind), cells);
  if (change.Flapping > 0) {
    line.insert(line.size() - 1, "  (" + flapping + ")");
  }
  return line;
}

}  // namespace lanspotter::cli
