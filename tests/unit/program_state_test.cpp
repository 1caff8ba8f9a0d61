#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "discovery/device_columns.h"
#include "state/program_state.h"
#include "support/devices.h"
#include "support/log_line.h"

namespace lanspotter::test {
namespace {

// The switches as the process loaded them, before any test changed one.
const ProgramSwitches kAtLoad = CurrentSwitches();

struct Switch {
  const char* name;
  std::atomic<bool>& flag;
  bool ProgramSwitches::*member;
};

std::vector<Switch> AllSwitches() {
  return {
      {"CfgPos", CfgPos, &ProgramSwitches::CfgPos},
      {"CfgMove", CfgMove, &ProgramSwitches::CfgMove},
      {"CfgAutoWidth", CfgAutoWidth, &ProgramSwitches::CfgAutoWidth},
      {"CfgColUp", CfgColUp, &ProgramSwitches::CfgColUp},
      {"CfgColTemp", CfgColTemp, &ProgramSwitches::CfgColTemp},
      {"CfgCheckUpdate", CfgCheckUpdate, &ProgramSwitches::CfgCheckUpdate},
      {"CfgNotify", CfgNotify, &ProgramSwitches::CfgNotify},
      {"CfgKeepSilent", CfgKeepSilent, &ProgramSwitches::CfgKeepSilent},
      {"Fr24Enabled", Fr24Enabled, &ProgramSwitches::Fr24Enabled},
      {"LogAutoScroll", LogAutoScroll, &ProgramSwitches::LogAutoScroll},
  };
}

std::int64_t LongAgo() {
  return 1000;
}

class ProgramState : public ::testing::Test {
 protected:
  void TearDown() override { ResetProgramState(); }
};

TEST_F(ProgramState, TheStartValuesAreTheOnesTheProgramLoadsWith) {
  EXPECT_EQ(kAtLoad, ProgramSwitches{});
}

TEST_F(ProgramState, EachSwitchReadsAndWritesItsOwnFlag) {
  for (const Switch& s : AllSwitches()) {
    SCOPED_TRACE(s.name);
    ResetProgramState();
    ProgramSwitches flipped;
    flipped.*s.member = !(flipped.*s.member);
    SetSwitches(flipped);
    EXPECT_EQ(s.flag.load(), flipped.*s.member);
    EXPECT_EQ(CurrentSwitches(), flipped) << "another flag moved, or the wrong one is read";
  }
}

TEST_F(ProgramState, ResetBringsEverySwitchAndStoreBackToProgramStart) {
  const ProgramSwitches start;
  for (const Switch& s : AllSwitches()) {
    s.flag = !(start.*s.member);
  }
  Receivers().MergeReceiver(Device("10.0.0.1"));
  const SubscriberId feed = Receivers().Subscribe(FieldSet::All());
  Receivers().TakeChanges(feed);
  BroadcastTargets().AddSubnetBroadIP("10.0.0.5", "10.0.0.255");
  LogEvent(LogLevel::Info, "test", "before");
  SetNowSecondsSource(&LongAgo);

  ResetProgramState();

  for (const Switch& s : AllSwitches()) {
    EXPECT_EQ(s.flag.load(), start.*s.member) << s.name << " was left out of the reset";
  }
  EXPECT_EQ(CurrentSwitches(), start);
  EXPECT_EQ(Receivers().Count(), 0u);
  const DeviceChangeBatch batch = Receivers().TakeChanges(feed);
  EXPECT_TRUE(batch.Reset) << "a consumer of the feed must start over";
  EXPECT_TRUE(batch.Snapshot.empty());
  Receivers().Unsubscribe(feed);
  EXPECT_EQ(BroadcastTargets().Count(), 0u);
  EXPECT_EQ(EventLog().Count(), 0u);
  EXPECT_GT(NowSeconds(), LongAgo()) << "NowSeconds still runs on the replaced clock";
}

// The debug console's model sets the observer when it is made, which may be before a reset.
TEST_F(ProgramState, ResetKeepsTheObserverOfTheViewThatSetIt) {
  std::vector<std::string> seen;
  EventLog().SetObserver(
      [&](const std::string& line, std::size_t, bool) { seen.push_back(WithoutTime(line)); });
  ResetProgramState();
  LogEvent(LogLevel::Info, "test", "after the reset");
  EventLog().SetObserver({});
  EXPECT_EQ(seen, std::vector<std::string>{"[i] test: after the reset"});
}

}  // namespace
}  // namespace lanspotter::test
