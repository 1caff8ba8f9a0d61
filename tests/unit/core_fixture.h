#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "state/program_state.h"
#include "support/log_line.h"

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
    ResetProgramState();
    // No view here: an observer a failed test left behind must not see the next test's lines.
    EventLog().SetObserver({});
    gFakeNow = 1'700'000'000;
    SetNowSecondsSource(&FakeNow);
  }
  void TearDown() override {
    FeederProbes().Stop();
    SetNowSecondsSource(nullptr);
  }

  // Log lines without their time.
  static std::vector<std::string> LogTail() {
    std::vector<std::string> lines = EventLog().Lines();
    for (std::string& line : lines) {
      line = WithoutTime(line);
    }
    return lines;
  }
};

}  // namespace lanspotter::test
