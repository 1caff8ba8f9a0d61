#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "diag/event_log.h"
#include "discovery/discovery_engine.h"
#include "support/log_line.h"

namespace lanspotter::test {

// A settable clock for the engine.
inline std::atomic<std::int64_t> gFakeNow{1'700'000'000};
inline std::int64_t FakeNow() {
  return gFakeNow.load();
}
// Unix time on the same clock, as in a zone one hour east of UTC: the two stamps of a record
// differ as they do on most machines.
inline constexpr std::int64_t kFakeZoneOffset = 3600;
inline std::int64_t FakeUtcNow() {
  return gFakeNow.load() - kFakeZoneOffset;
}

// Options for an engine on a free port.
inline EngineOptions OnAnyPort() {
  EngineOptions options;
  options.port = 0;
  return options;
}

// Every test starts with a fresh engine, an empty log and a clock it controls.
class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EventLog().SetClock({});
    EventLog().Reset();
    // No view here: an observer a failed test left behind must not see the next test's lines.
    EventLog().SetObserver({});
    gFakeNow = 1'700'000'000;
    UseEngine({});
  }
  void TearDown() override { engine_.reset(); }

  // Replaces the engine with one made with `options`, on a free port unless they name one, and
  // on the test's clock.
  void UseEngine(EngineOptions options) {
    engine_.reset();
    if (options.port == ReceiverPort) {
      options.port = OnAnyPort().port;
    }
    engine_ = std::make_unique<DiscoveryEngine>(std::move(options));
    engine_->SetClock(&FakeNow);
    engine_->SetUtcClock(&FakeUtcNow);
  }

  DiscoveryEngine& Engine() { return *engine_; }
  DeviceRegistry& Registry() { return engine_->Registry(); }
  BroadcastTargetList& Targets() { return engine_->Targets(); }
  FeederProbeWorker& Probes() { return engine_->FeederProbes(); }

  // Log lines without their time.
  static std::vector<std::string> LogTail() {
    std::vector<std::string> lines = EventLog().Lines();
    for (std::string& line : lines) {
      line = WithoutTime(line);
    }
    return lines;
  }

 private:
  std::unique_ptr<DiscoveryEngine> engine_;
};

}  // namespace lanspotter::test
