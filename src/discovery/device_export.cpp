#include "discovery/device_export.h"

#include <string_view>
#include <utility>

#include "discovery/last_seen_text.h"
#include "util/terminal_text.h"
#include "util/text.h"

namespace lanspotter {

namespace {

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

}  // namespace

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

std::string CsvHeaderLine() {
  std::string line = "Last Seen";
  for (const ExportColumn& column : kExportColumns) {
    line.append(",").append(column.Caption);
  }
  return line + "\r\n";
}

std::string CsvDeviceLine(const DeviceRecord& device) {
  std::string line = std::to_string(device.LastSeenUtc);
  for (const ExportColumn& column : kExportColumns) {
    line.append(",").append(CsvField(device.*column.Field));
  }
  return line + "\r\n";
}

nlohmann::ordered_json JsonDevice(const DeviceRecord& device) {
  nlohmann::ordered_json object;
  object["LastSeen"] = device.LastSeenUtc;
  object["LastSeenUtc"] = UtcTimeText(device.LastSeenUtc);
  object["DeviceType"] = DisplayText(device.DeviceType);
  object["IPAddress"] = DisplayText(device.IPAddress);
  object["Hostname"] = DisplayText(device.Hostname);
  object["SoftwareVersion"] = DisplayText(device.SoftwareVersion);
  object["MACAddress"] = DisplayText(device.MACAddress);
  object["Uptime"] = DisplayText(device.Uptime);
  object["Temperature"] = DisplayText(device.Temperature);
  // The values the texts stand for, as the metrics and Home Assistant give them; null for none.
  const auto uptime = device.Values.UptimeSeconds();
  object["UptimeSeconds"] = uptime ? nlohmann::ordered_json(*uptime) : nullptr;
  const auto celsius = device.Values.TemperatureCelsius();
  object["TemperatureCelsius"] = celsius ? nlohmann::ordered_json(*celsius) : nullptr;
  return object;
}

std::string FormatCsv(const std::vector<DeviceRecord>& devices, SilentField silent) {
  // The last field goes before each line's CR LF.
  const auto withSilent = [silent](std::string line, std::string_view field) {
    if (silent == SilentField::Written) {
      line.insert(line.size() - 2, std::string(",").append(field));
    }
    return line;
  };
  std::string out = withSilent(CsvHeaderLine(), "Silent");
  for (const DeviceRecord& device : devices) {
    out.append(withSilent(CsvDeviceLine(device), device.Silent ? "yes" : "no"));
  }
  return out;
}

std::string FormatJson(const std::vector<DeviceRecord>& devices, SilentField silent) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const DeviceRecord& device : devices) {
    nlohmann::ordered_json object = JsonDevice(device);
    if (silent == SilentField::Written) {
      object["Silent"] = device.Silent;
    }
    array.push_back(std::move(object));
  }
  return JsonTerminalSafe(array.dump(2)) + "\n";
}

}  // namespace lanspotter
