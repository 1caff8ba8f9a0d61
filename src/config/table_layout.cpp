#include "config/table_layout.h"

#include <algorithm>
#include <charconv>

namespace lanspotter {

namespace {

// Calls `each` with every comma-separated item of `value`, blanks around it removed.
template <typename Each>
void ForEachItem(std::string_view value, Each each) {
  while (!value.empty()) {
    const auto comma = value.find(',');
    std::string_view item = value.substr(0, comma);
    const auto first = item.find_first_not_of(" \t");
    item = first == std::string_view::npos
               ? std::string_view()
               : item.substr(first, item.find_last_not_of(" \t") - first + 1);
    each(item);
    if (comma == std::string_view::npos) {
      break;
    }
    value.remove_prefix(comma + 1);
  }
}

std::optional<int> ParseWidth(std::string_view text) {
  int width = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, width);
  if (text.empty() || error != std::errc() || stop != end || width < kMinStoredColumnWidth ||
      width > kMaxStoredColumnWidth) {
    return std::nullopt;
  }
  return width;
}

bool IsOwnOrder(const std::vector<int>& order) {
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] != static_cast<int>(i)) {
      return false;
    }
  }
  return true;
}

bool IsField(int field) {
  return field >= 0 && field < static_cast<int>(kTableFieldCount);
}

}  // namespace

std::optional<int> TableFieldIndex(std::string_view key) {
  const auto found = std::find(kTableFieldKeys.begin(), kTableFieldKeys.end(), key);
  if (found == kTableFieldKeys.end()) {
    return std::nullopt;
  }
  return static_cast<int>(found - kTableFieldKeys.begin());
}

std::array<int, kTableFieldCount> ParseColumnWidths(std::string_view value) {
  std::array<int, kTableFieldCount> widths{};
  std::array<bool, kTableFieldCount> seen{};
  ForEachItem(value, [&](std::string_view item) {
    const auto colon = item.find(':');
    if (colon == std::string_view::npos) {
      return;
    }
    const std::optional<int> field = TableFieldIndex(item.substr(0, colon));
    if (!field) {
      return;
    }
    const auto index = static_cast<std::size_t>(*field);
    // Of two widths for one field neither is more the user's than the other.
    if (seen[index]) {
      widths[index] = 0;
      return;
    }
    seen[index] = true;
    widths[index] = ParseWidth(item.substr(colon + 1)).value_or(0);
  });
  return widths;
}

std::string FormatColumnWidths(const std::array<int, kTableFieldCount>& widths) {
  std::string text;
  for (std::size_t field = 0; field < kTableFieldCount; ++field) {
    if (widths[field] >= kMinStoredColumnWidth && widths[field] <= kMaxStoredColumnWidth) {
      text.append(text.empty() ? "" : ",")
          .append(kTableFieldKeys[field])
          .append(":")
          .append(std::to_string(widths[field]));
    }
  }
  return text;
}

std::vector<int> ParseColumnOrder(std::string_view value) {
  std::vector<int> order;
  std::array<bool, kTableFieldCount> seen{};
  ForEachItem(value, [&](std::string_view item) {
    const std::optional<int> field = TableFieldIndex(item);
    if (field && !seen[static_cast<std::size_t>(*field)]) {
      seen[static_cast<std::size_t>(*field)] = true;
      order.push_back(*field);
    }
  });
  for (std::size_t field = 0; field < kTableFieldCount; ++field) {
    if (!seen[field]) {
      order.push_back(static_cast<int>(field));
    }
  }
  return IsOwnOrder(order) ? std::vector<int>() : order;
}

std::string FormatColumnOrder(const std::vector<int>& order) {
  if (IsOwnOrder(order)) {
    return {};
  }
  std::string text;
  for (int field : order) {
    if (IsField(field)) {
      text.append(text.empty() ? "" : ",").append(kTableFieldKeys[static_cast<std::size_t>(field)]);
    }
  }
  return text;
}

bool MayHideField(int field) {
  // The key names the fields in the order of their columns: the first five are always there.
  constexpr int kIPAddress = 1;
  constexpr int kFixedFields = 5;
  return field >= 0 && field < kFixedFields && field != kIPAddress;
}

std::array<bool, kTableFieldCount> ParseHiddenColumns(std::string_view value) {
  std::array<bool, kTableFieldCount> hidden{};
  ForEachItem(value, [&](std::string_view item) {
    const std::optional<int> field = TableFieldIndex(item);
    if (field && MayHideField(*field)) {
      hidden[static_cast<std::size_t>(*field)] = true;
    }
  });
  return hidden;
}

std::string FormatHiddenColumns(const std::array<bool, kTableFieldCount>& hidden) {
  std::string text;
  for (std::size_t field = 0; field < kTableFieldCount; ++field) {
    if (hidden[field] && MayHideField(static_cast<int>(field))) {
      text.append(text.empty() ? "" : ",").append(kTableFieldKeys[field]);
    }
  }
  return text;
}

int ParseSortColumn(std::string_view value) {
  return TableFieldIndex(value).value_or(-1);
}

std::string FormatSortColumn(int field) {
  return IsField(field) ? std::string(kTableFieldKeys[static_cast<std::size_t>(field)])
                        : std::string();
}

bool ParseSortDescending(std::string_view value) {
  return value == "descending";
}

std::string FormatSortOrder(bool descending) {
  return descending ? "descending" : "ascending";
}

}  // namespace lanspotter
