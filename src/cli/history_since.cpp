#include "cli/history_since.h"

#include <charconv>
#include <chrono>

namespace lanspotter::cli {

namespace {

// Ten years: anything longer is kept by no history.
constexpr std::int64_t kMaxDays = 3650;

std::optional<int> Number(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<HistorySince> ParseSince(std::string_view text) {
  if (text.size() >= 2 && (text.back() == 'd' || text.back() == 'h')) {
    const auto count = Number(text.substr(0, text.size() - 1));
    const std::int64_t unit = text.back() == 'd' ? 86'400 : 3'600;
    if (!count || *count * unit > kMaxDays * 86'400) {
      return std::nullopt;
    }
    return HistorySince{*count * unit, true};
  }
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
    return std::nullopt;
  }
  const auto year = Number(text.substr(0, 4));
  const auto month = Number(text.substr(5, 2));
  const auto day = Number(text.substr(8, 2));
  if (!year || !month || !day) {
    return std::nullopt;
  }
  using namespace std::chrono;
  const year_month_day date{std::chrono::year(*year),
                            std::chrono::month(static_cast<unsigned>(*month)),
                            std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok() || *year < 1970) {
    return std::nullopt;
  }
  return HistorySince{sys_days(date).time_since_epoch().count() * std::int64_t{86'400}, false};
}

}  // namespace lanspotter::cli
