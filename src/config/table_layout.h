#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanspotter {

// The fields a device table can show, by the names the settings file gives them, in the order
// of their columns. A stored layout names its columns by field, not by position, so that a
// column switched on or off does not shift what is stored for the others.
inline constexpr std::array<std::string_view, 8> kTableFieldKeys{
    "DeviceType", "IPAddress", "Hostname",    "SoftwareVersion",
    "MACAddress", "Uptime",    "Temperature", "LastSeen"};
inline constexpr std::size_t kTableFieldCount = kTableFieldKeys.size();

// The widths a stored column may have; others are no width a user gave.
inline constexpr int kMinStoredColumnWidth = 20;
inline constexpr int kMaxStoredColumnWidth = 10000;

// What the user made of the device table, by field index (into kTableFieldKeys).
struct TableLayout {
  // A width the user gave the column by hand; 0 where the column is fitted.
  std::array<int, kTableFieldCount> Widths{};
  // Every field once, left to right; empty for the fields' own order.
  std::vector<int> Order;
  // The sorted field, or -1 while the table is in the order the devices came.
  int SortField = -1;
  bool SortDescending = false;
  // Whether the optional Last Seen column is shown.
  bool LastSeen = false;
  // The always-present columns the user hid (see MayHideField); Uptime, Temperature and Last
  // Seen are switched by their own keys.
  std::array<bool, kTableFieldCount> Hidden{};

  bool operator==(const TableLayout&) const = default;
};

// The field index of a key, or nothing for an unknown key.
std::optional<int> TableFieldIndex(std::string_view key);

// "Hostname:240,Uptime:80". A value the reader cannot use (an unknown field, a second width for
// a field, a width out of range) is passed over; the rest is kept.
std::array<int, kTableFieldCount> ParseColumnWidths(std::string_view value);
std::string FormatColumnWidths(const std::array<int, kTableFieldCount>& widths);

// "IPAddress,DeviceType,...". Unknown and repeated fields are passed over; the fields the value
// leaves out follow in their own order. Empty when that is the fields' own order.
std::vector<int> ParseColumnOrder(std::string_view value);
// Empty for the fields' own order.
std::string FormatColumnOrder(const std::vector<int>& order);

// Whether the user may hide the column of a field: every one but the IP address, the row's key.
// Uptime, Temperature and Last Seen are hidden by their own options, not by Hidden.
bool MayHideField(int field);

// "DeviceType,MACAddress": the hidden fields. Unknown fields and fields that cannot be hidden
// this way are passed over.
std::array<bool, kTableFieldCount> ParseHiddenColumns(std::string_view value);
std::string FormatHiddenColumns(const std::array<bool, kTableFieldCount>& hidden);

// A field key; -1 for an empty or unknown one.
int ParseSortColumn(std::string_view value);
std::string FormatSortColumn(int field);

// "descending" or "ascending" (any other value).
bool ParseSortDescending(std::string_view value);
std::string FormatSortOrder(bool descending);

}  // namespace lanspotter
