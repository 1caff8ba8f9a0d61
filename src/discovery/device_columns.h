#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "discovery/device_record.h"

namespace lanspotter {

// The fields of a record that a table can show, in the order of their columns.
enum class DeviceField {
  DeviceType,
  IPAddress,
  Hostname,
  SoftwareVersion,
  MACAddress,
  Uptime,
  Temperature,
  // The time of the latest answer, a stamp rather than a text.
  LastSeen,
};
inline constexpr std::size_t kDeviceFieldCount = 8;

// The caption of a field's column.
std::string_view FieldCaption(DeviceField field);
// The field's text in `record`; empty for LastSeen, which has no text of its own.
const std::string& FieldText(const DeviceRecord& record, DeviceField field);
// The field as a table shows it: LastSeen as local date and time (`now` is NowSeconds), the
// others as their text.
std::string ShownFieldText(const DeviceRecord& record, DeviceField field, std::int64_t now);

// The columns of a device table, worked out once when the columns are built: the five fixed
// fields, then Uptime, Temperature and Last Seen where shown. Gives each column's field and each
// field's column, so that no caller counts columns by hand.
class DeviceColumns {
 public:
  DeviceColumns() : DeviceColumns(false, false) {}
  DeviceColumns(bool uptime, bool temperature, bool lastSeen = false);

  int Count() const { return count_; }
  DeviceField FieldAt(int column) const { return fields_[static_cast<std::size_t>(column)]; }
  // The column of `field`, or -1 when it is not shown.
  int ColumnOf(DeviceField field) const { return columns_[static_cast<std::size_t>(field)]; }
  bool Shows(DeviceField field) const { return ColumnOf(field) >= 0; }

  bool operator==(const DeviceColumns&) const = default;

 private:
  int count_ = 0;
  std::array<DeviceField, kDeviceFieldCount> fields_{};
  std::array<int, kDeviceFieldCount> columns_{};
};

}  // namespace lanspotter
