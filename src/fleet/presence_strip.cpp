#include "fleet/presence_strip.h"

#include <algorithm>
#include <limits>

namespace lanspotter {
namespace {

enum class State : std::uint8_t { Unknown, Answering, Silent };

struct Transition {
  std::int64_t time;
  State state;
};

constexpr std::int64_t kHour = 3600;

// The device's states as a line of transitions, in time order.
std::vector<Transition> Transitions(const std::vector<FleetEvent>& events) {
  std::vector<Transition> line;
  State current = State::Unknown;
  std::int64_t last = std::numeric_limits<std::int64_t>::min();
  const auto to = [&](std::int64_t time, State state) {
    // Events of one second may come in any order; time never runs back on the line.
    time = std::max(time, last);
    if (state != current) {
      line.push_back({time, state});
      current = state;
    }
    last = time;
  };
  for (const FleetEvent& e : events) {
    const std::int64_t silentSince = e.timeUtc - std::max<std::int64_t>(0, e.silentFor.value_or(0));
    switch (e.kind) {
      case FleetEventKind::Silent:
        to(silentSince, State::Silent);
        break;
      case FleetEventKind::Forgotten:
        to(current == State::Unknown ? silentSince : e.timeUtc, State::Silent);
        break;
      case FleetEventKind::Back:
        if (current == State::Unknown) {
          to(silentSince, State::Silent);
        }
        to(e.timeUtc, State::Answering);
        break;
      case FleetEventKind::Appeared:
      case FleetEventKind::Changed:
      case FleetEventKind::Moved:
        to(e.timeUtc, State::Answering);
        break;
    }
  }
  return line;
}

}  // namespace

std::vector<HourPresence> PresenceStrip(const std::vector<FleetEvent>& events, std::int64_t nowUtc,
                                        int hours) {
  std::vector<HourPresence> strip;
  if (hours <= 0) {
    return strip;
  }
  strip.reserve(static_cast<std::size_t>(hours));
  const std::vector<Transition> line = Transitions(events);
  const std::int64_t first = PresenceStripStart(nowUtc, hours);
  // The state at the strip's start, then each transition within it.
  std::size_t next = 0;
  State state = State::Unknown;
  while (next < line.size() && line[next].time <= first) {
    state = line[next++].state;
  }
  for (int h = 0; h < hours; ++h) {
    const std::int64_t start = first + static_cast<std::int64_t>(h) * kHour;
    const std::int64_t end = std::min(start + kHour, nowUtc);
    bool answered = false;
    bool silent = false;
    std::int64_t at = start;
    const auto spend = [&](std::int64_t until) {
      if (until > at) {
        answered = answered || state == State::Answering;
        silent = silent || state == State::Silent;
      }
      at = std::max(at, until);
    };
    while (next < line.size() && line[next].time < end) {
      spend(line[next].time);
      state = line[next++].state;
    }
    spend(end);
    if (end <= start) {
      // The hour that has only just begun: the state at its start.
      answered = state == State::Answering;
      silent = state == State::Silent;
    }
    strip.push_back(answered && silent ? HourPresence::Partly
                    : answered         ? HourPresence::Answering
                    : silent           ? HourPresence::Silent
                                       : HourPresence::Unknown);
  }
  return strip;
}

std::int64_t PresenceStripStart(std::int64_t nowUtc, int hours) {
  const std::int64_t lastHour = nowUtc - ((nowUtc % kHour) + kHour) % kHour;
  return lastHour - static_cast<std::int64_t>(std::max(hours, 1) - 1) * kHour;
}

std::string_view PresenceName(HourPresence presence) {
  switch (presence) {
    case HourPresence::Answering:
      return "answering";
    case HourPresence::Silent:
      return "silent";
    case HourPresence::Partly:
      return "partly";
    case HourPresence::Unknown:
      break;
  }
  return "unknown";
}

std::string PresenceLetters(const std::vector<HourPresence>& strip) {
  std::string letters;
  letters.reserve(strip.size());
  for (HourPresence presence : strip) {
    switch (presence) {
      case HourPresence::Answering:
        letters += 'a';
        break;
      case HourPresence::Silent:
        letters += 's';
        break;
      case HourPresence::Partly:
        letters += 'p';
        break;
      case HourPresence::Unknown:
        letters += '-';
        break;
    }
  }
  return letters;
}

}  // namespace lanspotter
