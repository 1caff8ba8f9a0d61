#include "agent/device_readings.h"

#include <charconv>

namespace lanspotter {

namespace {

// Nine digits keep every sum below the 64-bit range.
constexpr std::size_t kMaxDigits = 9;

std::optional<std::int64_t> Number(std::string_view text) {
  if (text.empty() || text.size() > kMaxDigits) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + (c - '0');
  }
  return value;
}

// "HH:MM" or "HH:MM:SS"; the hours limited to a day when days were written before them.
std::optional<std::int64_t> ClockSeconds(std::string_view text, bool afterDays) {
  const auto first = text.find(':');
  if (first == std::string_view::npos) {
    return std::nullopt;
  }
  const auto second = text.find(':', first + 1);
  const std::string_view hoursText = text.substr(0, first);
  const std::string_view minutesText = text.substr(
      first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
  const auto hours = Number(hoursText);
  const auto minutes = Number(minutesText);
  std::optional<std::int64_t> seconds = 0;
  if (second != std::string_view::npos) {
    const std::string_view secondsText = text.substr(second + 1);
    seconds = Number(secondsText);
    if (secondsText.size() != 2) {
      return std::nullopt;
    }
  }
  if (!hours || !minutes || !seconds || minutesText.size() != 2 || *minutes > 59 || *seconds > 59 ||
      (afterDays && *hours > 23)) {
    return std::nullopt;
  }
  return *hours * 3600 + *minutes * 60 + *seconds;
}

}  // namespace

std::optional<std::int64_t> ParseUptimeSeconds(std::string_view text) {
  if (const auto seconds = Number(text)) {
    return seconds;
  }
  std::int64_t days = 0;
  bool afterDays = false;
  if (const auto d = text.find('d'); d != std::string_view::npos) {
    const auto count = Number(text.substr(0, d));
    if (!count) {
      return std::nullopt;
    }
    days = *count;
    afterDays = true;
    text = text.substr(d + 1);
    if (text.empty()) {
      return days * 86400;
    }
    if (text.front() != ' ') {
      return std::nullopt;
    }
    text.remove_prefix(1);
  }
  const auto clock = ClockSeconds(text, afterDays);
  if (!clock) {
    return std::nullopt;
  }
  return days * 86400 + *clock;
}

std::optional<double> ParseCelsius(std::string_view text) {
  for (const std::string_view unit : {"°C", "C"}) {
    if (text.size() >= unit.size() && text.substr(text.size() - unit.size()) == unit) {
      text.remove_suffix(unit.size());
      if (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
      }
      break;
    }
  }
  // Digits with one optional point and an optional leading minus: no exponent, no "nan".
  const std::size_t i = (!text.empty() && text.front() == '-') ? 1 : 0;
  bool digits = false;
  bool point = false;
  for (std::size_t j = i; j < text.size(); ++j) {
    if (text[j] >= '0' && text[j] <= '9') {
      digits = true;
    } else if (text[j] == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digits || text.size() > 32) {
    return std::nullopt;
  }
  double value = 0;
  // Not strtod: the locale must not decide what a point means.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace lanspotter
