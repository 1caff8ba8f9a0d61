#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/discovery_engine.h"
#include "tests/unit/core_fixture.h"

namespace lanspotter::test {
namespace {

using Engines = CoreTest;

std::int64_t LongAgo() {
  return 1'000;
}

// Each engine has parts of its own: what one hears, switches or clocks is nothing to another
// in the same process.
TEST_F(Engines, TwoEnginesShareNoPart) {
  DiscoveryEngine other(OnAnyPort());
  Targets().AddTarget("10.0.0.1", "10.0.0.255", 24);
  other.Targets().AddTarget("10.9.0.1", "10.9.0.255", 24);
  Engine().HandleMessage("10.0.0.7", "RX-300,rx-roof,x,1.0");
  other.HandleMessage("10.9.0.7", "RX-300,rx-lab,x,2.0");
  // Each refuses what only the other broadcasts to.
  Engine().HandleMessage("10.9.0.8", "RX-300,rx-far,x,2.0");
  other.HandleMessage("10.0.0.8", "RX-300,rx-far,x,1.0");

  ASSERT_EQ(Registry().Count(), 1u);
  EXPECT_EQ(Registry().Snapshot()[0].IPAddress, "10.0.0.7");
  ASSERT_EQ(other.Registry().Count(), 1u);
  EXPECT_EQ(other.Registry().Snapshot()[0].IPAddress, "10.9.0.7");
  EXPECT_EQ(Targets().Broadcasts(), std::vector<std::string>{"10.0.0.255"});
  EXPECT_EQ(other.Targets().Broadcasts(), std::vector<std::string>{"10.9.0.255"});

  Engine().ToggleFeeders();
  EXPECT_TRUE(Engine().FeedersEnabled());
  EXPECT_FALSE(other.FeedersEnabled());

  // The fixture's engine runs on the test's clock, the other one on the wall clock.
  other.SetClock(&LongAgo);
  EXPECT_EQ(Engine().NowSeconds(), FakeNow());
  EXPECT_EQ(other.NowSeconds(), LongAgo());
  EXPECT_EQ(Registry().Snapshot()[0].LastSeen, static_cast<std::int32_t>(FakeNow()));
  other.SetClock(nullptr);
  EXPECT_GT(other.NowSeconds(), LongAgo());

  // Each counts its own refused senders.
  Engine().LogRefusedSenders();
  EXPECT_EQ(LogTail().back(),
            "[w] RX: 1 datagrams ignored from senders that are no device of a subnet we broadcast "
            "to (first: 10.9.0.8)");
}

}  // namespace
}  // namespace lanspotter::test
