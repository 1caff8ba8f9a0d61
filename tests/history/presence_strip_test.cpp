#include "fleet/presence_strip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lanspotter::test {
namespace {

// A whole UTC hour.
constexpr std::int64_t kH = 494'444LL * 3600;

FleetEvent Event(FleetEventKind kind, std::int64_t time,
                 std::optional<std::int64_t> silentFor = {}) {
  FleetEvent e;
  e.kind = kind;
  e.timeUtc = time;
  e.ip = "10.0.0.7";
  e.silentFor = silentFor;
  return e;
}

using K = FleetEventKind;

TEST(PresenceStrip, EachHourIsAnsweringSilentPartlyOrUnknown) {
  struct Case {
    const char* name;
    std::vector<FleetEvent> events;
    std::int64_t now;
    std::string expected;
  };
  // Four hours from kH; `now` half way through the fourth unless a case says otherwise.
  const std::int64_t mid = kH + 3 * 3600 + 1800;
  const Case cases[] = {
      {"no events", {}, mid, "----"},
      {"appeared within the first hour", {Event(K::Appeared, kH + 1800)}, mid, "aaaa"},
      {"appeared before the strip", {Event(K::Appeared, kH - 5000)}, mid, "aaaa"},
      {"appeared in the third hour", {Event(K::Appeared, kH + 2 * 3600 + 10)}, mid, "--aa"},
      {"silent counts from its last answer",
       {Event(K::Appeared, kH - 100), Event(K::Silent, kH + 3600 + 600, 300)},
       mid,
       "apss"},
      {"a silence wholly inside one hour",
       {Event(K::Appeared, kH - 100), Event(K::Silent, kH + 3600 + 600, 30),
        Event(K::Back, kH + 3600 + 900, 330)},
       mid,
       "apaa"},
      {"back as the first event tells how long it was silent",
       {Event(K::Back, kH + 2 * 3600 + 100, 3700)},
       mid,
       "-spa"},
      {"silent as the first event: what came before is unknown",
       {Event(K::Silent, kH + 3600 + 600, 300)},
       mid,
       "-sss"},
      {"forgotten stays silent",
       {Event(K::Appeared, kH - 100), Event(K::Silent, kH + 100, 21),
        Event(K::Forgotten, kH + 3600 + 5)},
       mid,
       "psss"},
      {"changed and moved mean it answered",
       {Event(K::Changed, kH + 3600 + 1), Event(K::Moved, kH + 2 * 3600 + 1)},
       mid,
       "-aaa"},
      {"a longer silence than the history holds is clipped to the strip",
       {Event(K::Back, kH + 3600, 1'000'000)},
       mid,
       "saaa"},
      {"the hour that has just begun takes the state at its start",
       {Event(K::Appeared, kH - 100), Event(K::Silent, kH + 2 * 3600 + 60, 30)},
       kH + 3 * 3600,
       "aaps"},
      {"events after now are not counted",
       {Event(K::Appeared, kH - 100), Event(K::Silent, mid + 600, 30)},
       mid,
       "aaaa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PresenceLetters(PresenceStrip(c.events, c.now, 4)), c.expected);
  }
}

TEST(PresenceStrip, SevenDaysOfWholeHoursEndingWithTheCurrentOne) {
  const std::int64_t now = kH + 1234;
  const std::vector<HourPresence> strip =
      PresenceStrip({Event(K::Appeared, now - 3600 * 24 * 8), Event(K::Silent, kH - 3600, 0)}, now);
  ASSERT_EQ(strip.size(), static_cast<std::size_t>(kStripHours));
  EXPECT_EQ(strip.front(), HourPresence::Answering);
  EXPECT_EQ(strip[kStripHours - 3], HourPresence::Answering);
  EXPECT_EQ(strip[kStripHours - 2], HourPresence::Silent);
  EXPECT_EQ(strip.back(), HourPresence::Silent);
  EXPECT_TRUE(PresenceStrip({}, now, 0).empty());
}

TEST(PresenceStrip, NamesForEveryOutput) {
  EXPECT_EQ(PresenceName(HourPresence::Answering), "answering");
  EXPECT_EQ(PresenceName(HourPresence::Silent), "silent");
  EXPECT_EQ(PresenceName(HourPresence::Partly), "partly");
  EXPECT_EQ(PresenceName(HourPresence::Unknown), "unknown");
}

}  // namespace
}  // namespace lanspotter::test
