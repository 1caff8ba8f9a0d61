#include "cli/device_output.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "util/text.h"

namespace lanspotter::cli {

namespace {

struct Column {
  const char* caption;
  std::string TReceiver::*field;
};

constexpr std::array<Column, 7> kColumns{{
    {"Device Type", &TReceiver::DeviceType},
    {"IP-Address", &TReceiver::IPAddress},
    {"Hostname", &TReceiver::Hostname},
    {"Software-Version", &TReceiver::SoftwareVersion},
    {"MAC-Address", &TReceiver::MACAddress},
    {"Uptime", &TReceiver::Uptime},
    {"Temperature", &TReceiver::Temperature},
}};

// Characters on screen: UTF-8 lead bytes only.
std::size_t DisplayWidth(const std::string& utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<std::uint8_t>(c) & 0xC0u) != 0x80u;
  }));
}

// Control characters would break the table's lines; they are shown as '?'.
std::string CellText(const std::string& bytes) {
  std::string text = DisplayText(bytes);
  for (char& c : text) {
    if (static_cast<std::uint8_t>(c) < 0x20 || c == 0x7F) {
      c = '?';
    }
  }
  return text;
}

std::vector<const Column*> ShownColumns(const std::vector<TReceiver>& devices) {
  std::vector<const Column*> shown;
  for (const Column& column : kColumns) {
    const bool optional =
        column.field == &TReceiver::Uptime || column.field == &TReceiver::Temperature;
    if (optional && std::none_of(devices.begin(), devices.end(),
                                 [&](const TReceiver& d) { return !(d.*column.field).empty(); })) {
      continue;
    }
    shown.push_back(&column);
  }
  return shown;
}

std::string CsvField(const std::string& text) {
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

}  // namespace

std::string FormatTable(const std::vector<TReceiver>& devices) {
  const std::vector<const Column*> columns = ShownColumns(devices);
  std::vector<std::vector<std::string>> rows;
  rows.emplace_back();
  for (const Column* column : columns) {
    rows.back().emplace_back(column->caption);
  }
  for (const TReceiver& device : devices) {
    rows.emplace_back();
    for (const Column* column : columns) {
      rows.back().push_back(CellText(device.*column->field));
    }
  }
  std::vector<std::size_t> widths(columns.size(), 0);
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line.append(row[c]);
      if (c + 1 < row.size()) {
        line.append(widths[c] - DisplayWidth(row[c]) + 2, ' ');
      }
    }
    out.append(line).append("\n");
  }
  return out;
}

std::string FormatCsv(const std::vector<TReceiver>& devices) {
  std::string out = "Last Seen";
  for (const Column& column : kColumns) {
    out.append(",").append(column.caption);
  }
  out.append("\r\n");
  for (const TReceiver& device : devices) {
    out.append(std::to_string(device.LastSeen));
    for (const Column& column : kColumns) {
      out.append(",").append(CsvField(DisplayText(device.*column.field)));
    }
    out.append("\r\n");
  }
  return out;
}

std::string FormatJson(const std::vector<TReceiver>& devices) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const TReceiver& device : devices) {
    nlohmann::ordered_json object;
    object["LastSeen"] = device.LastSeen;
    object["DeviceType"] = DisplayText(device.DeviceType);
    object["IPAddress"] = DisplayText(device.IPAddress);
    object["Hostname"] = DisplayText(device.Hostname);
    object["SoftwareVersion"] = DisplayText(device.SoftwareVersion);
    object["MACAddress"] = DisplayText(device.MACAddress);
    object["Uptime"] = DisplayText(device.Uptime);
    object["Temperature"] = DisplayText(device.Temperature);
    array.push_back(std::move(object));
  }
  return array.dump(2) + "\n";
}

}  // namespace lanspotter::cli
