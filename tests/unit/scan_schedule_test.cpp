#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

#include "cli/listener_activity.h"
#include "cli/scan_schedule.h"
#include "cli/stop_signal.h"

namespace lanspotter::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Kind = cli::ScanStep::Kind;

TEST(ScanSchedule, EndsWhenQuietOrAtTheBoundAndPingsInBetween) {
  const Clock::time_point t0{};
  struct Case {
    const char* name;
    Clock::duration now;
    Clock::duration deadline;
    Clock::duration nextRound;
    std::optional<Clock::duration> quietAt;  // none: the listener is busy
    Kind kind;
    Clock::duration until{};
  };
  const Case cases[] = {
      {"replies still coming", 200ms, 3s, 10s, 700ms, Kind::Wait, 700ms},
      {"quiet", 700ms, 3s, 10s, 700ms, Kind::EndQuiet},
      {"quiet long since", 2s, 3s, 10s, 700ms, Kind::EndQuiet},
      {"upper bound first", 3s, 3s, 10s, 5s, Kind::EndDeadline},
      {"upper bound also while busy", 3s, 3s, 10s, std::nullopt, Kind::EndDeadline},
      {"upper bound 0", 0s, 0s, 10s, 500ms, Kind::EndDeadline},
      {"busy: look again soon", 1s, 3s, 10s, std::nullopt, Kind::Wait, 1s + 20ms},
      {"busy near the bound", 2990ms, 3s, 10s, std::nullopt, Kind::Wait, 3s},
      {"a round is due", 10s, 60s, 10s, 12s, Kind::Ping},
      {"the next round comes before quiet", 9s, 60s, 10s, 12s, Kind::Wait, 10s},
      {"the bound comes before quiet", 2s, 3s, 10s, 30s, Kind::Wait, 3s},
      {"quiet wins over a due round", 15s, 60s, 10s, 15s, Kind::EndQuiet},
  };
  for (const Case& c : cases) {
    std::optional<Clock::time_point> quietAt;
    if (c.quietAt) {
      quietAt = t0 + *c.quietAt;
    }
    const cli::ScanStep step =
        cli::NextScanStep(t0 + c.now, t0 + c.deadline, t0 + c.nextRound, quietAt, 20ms);
    EXPECT_EQ(step.kind, c.kind) << c.name;
    if (c.kind == Kind::Wait) {
      EXPECT_EQ(step.until, t0 + c.until) << c.name;
    }
  }
}

TEST(ListenerActivity, QuietCountsFromTheRoundOrTheLastDatagramAndNeverWhileBusy) {
  cli::ListenerActivity activity;
  const auto round = Clock::now();
  // Nothing received yet: quiet one settle time after the round.
  EXPECT_EQ(activity.QuietAt(round, 500ms), round + 500ms);
  activity.Begin();
  EXPECT_EQ(activity.QuietAt(round, 500ms), std::nullopt);
  std::this_thread::sleep_for(5ms);
  activity.End();
  const auto quiet = activity.QuietAt(round, 500ms);
  ASSERT_TRUE(quiet.has_value());
  // The handling ended after the round, so the settle time counts from its end.
  EXPECT_GE(*quiet, round + 5ms + 500ms);
  EXPECT_LE(*quiet, Clock::now() + 500ms);
  // A later round moves it on.
  const auto later = Clock::now() + 1s;
  EXPECT_EQ(activity.QuietAt(later, 500ms), later + 500ms);
}

// Windows stops a console program with console control events, not with these signals.
#ifndef _WIN32
volatile std::sig_atomic_t gOldHandlerCalls = 0;
void CountingHandler(int) {
  gOldHandlerCalls = gOldHandlerCalls + 1;
}

TEST(StopSignal, SigintAndSigtermEndTheWaitAndTheOldHandlersReturn) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    gOldHandlerCalls = 0;
    const auto old = std::signal(signal, CountingHandler);
    {
      cli::StopSignal stop;
      EXPECT_FALSE(stop.Wait(10ms));
      std::raise(signal);
      EXPECT_TRUE(stop.Wait(5000ms));
      // Once stopped, it stays so.
      EXPECT_TRUE(stop.Wait(0ms));
      EXPECT_EQ(gOldHandlerCalls, 0);
    }
    std::raise(signal);
    EXPECT_EQ(gOldHandlerCalls, 1);
    std::signal(signal, old);
  }
}

TEST(StopSignal, ASignalFromAnotherThreadWakesAWaitAtOnce) {
  cli::StopSignal stop;
  std::thread sender([] {
    std::this_thread::sleep_for(50ms);
    std::raise(SIGTERM);
  });
  const auto start = Clock::now();
  // Without the wake-up it would wait the full minute.
  EXPECT_TRUE(stop.Wait(60000ms));
  EXPECT_LT(Clock::now() - start, 30s);
  sender.join();
}
#endif

}  // namespace
}  // namespace lanspotter::test
