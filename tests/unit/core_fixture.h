#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "config/options.h"
#include "diag/event_log.h"
#include "discovery/feeder_probe_worker.h"
#include "discovery/protocol.h"
#include "discovery/receiver.h"
#include "net/broadcast_targets.h"

namespace lanspotter::test {

// A settable clock for NowSeconds.
inline std::atomic<std::int64_t> gFakeNow{1'700'000'000};
inline std::int64_t FakeNow() {
  return gFakeNow.load();
}

// Every test starts from the state of a fresh program run, on a clock it controls.
class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FeederProbes().Stop();
    EventLog().Reset();
    EventLog().SetObserver({});
    Receivers().Reset();
    SubnetBroadIPs().Reset();
    Fr24Enabled = false;
    CfgColUp = false;
    CfgColTemp = false;
    gFakeNow = 1'700'000'000;
    SetNowSecondsSource(&FakeNow);
  }
  void TearDown() override {
    FeederProbes().Stop();
    SetNowSecondsSource(nullptr);
  }

  // Log lines without their six-digit time stamp.
  static std::vector<std::string> LogTail() {
    std::vector<std::string> lines = EventLog().Lines();
    for (std::string& line : lines) {
      line.erase(0, 7);
    }
    return lines;
  }
};

}  // namespace lanspotter::test
