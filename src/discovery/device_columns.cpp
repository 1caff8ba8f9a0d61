#include "discovery/device_columns.h"

#include "discovery/last_seen_text.h"

namespace lanspotter {

std::string_view FieldCaption(DeviceField field) {
  switch (field) {
    case DeviceField::DeviceType:
      return "Device Type";
    case DeviceField::IPAddress:
      return "IP-Address";
    case DeviceField::Hostname:
      return "Hostname";
    case DeviceField::SoftwareVersion:
      return "Software-Version";
    case DeviceField::MACAddress:
      return "MAC-Address";
    case DeviceField::Uptime:
      return "Uptime";
    case DeviceField::Temperature:
      return "Temperature";
    case DeviceField::LastSeen:
      return "Last Seen";
  }
  return {};
}

const std::string& FieldText(const DeviceRecord& record, DeviceField field) {
  switch (field) {
    case DeviceField::DeviceType:
      return record.DeviceType;
    case DeviceField::IPAddress:
      return record.IPAddress;
    case DeviceField::Hostname:
      return record.Hostname;
    case DeviceField::SoftwareVersion:
      return record.SoftwareVersion;
    case DeviceField::MACAddress:
      return record.MACAddress;
    case DeviceField::Uptime:
      return record.Uptime;
    case DeviceField::Temperature:
      return record.Temperature;
    case DeviceField::LastSeen:
      break;
  }
  static const std::string kNoText;
  return kNoText;
}

std::string ShownFieldText(const DeviceRecord& record, DeviceField field, std::int64_t now) {
  return field == DeviceField::LastSeen ? LastSeenText(now, record.LastSeen)
                                        : FieldText(record, field);
}

DeviceColumns::DeviceColumns(bool uptime, bool temperature, bool lastSeen) {
  columns_.fill(-1);
  const auto add = [this](DeviceField field) {
    fields_[static_cast<std::size_t>(count_)] = field;
    columns_[static_cast<std::size_t>(field)] = count_;
    ++count_;
  };
  for (DeviceField field : {DeviceField::DeviceType, DeviceField::IPAddress, DeviceField::Hostname,
                            DeviceField::SoftwareVersion, DeviceField::MACAddress}) {
    add(field);
  }
  if (uptime) {
    add(DeviceField::Uptime);
  }
  if (temperature) {
    add(DeviceField::Temperature);
  }
  if (lastSeen) {
    add(DeviceField::LastSeen);
  }
}

}  // namespace lanspotter
