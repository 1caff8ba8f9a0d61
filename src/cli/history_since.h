#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lanspotter::cli {

// Where --since begins: some days or hours before now ("7d", "12h"), or a UTC date
// ("2026-12-01", from its midnight).
struct HistorySince {
  std::int64_t seconds = 0;
  bool beforeNow = false;

  // Unix time.
  std::int64_t From(std::int64_t now) const { return beforeNow ? now - seconds : seconds; }
  bool operator==(const HistorySince&) const = default;
};

std::optional<HistorySince> ParseSince(std::string_view text);

}  // namespace lanspotter::cli
