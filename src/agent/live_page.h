#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "agent/device_state.h"
#include "agent/event_stream.h"
#include "agent/fleet_state.h"
#include "agent/http_server.h"
#include "agent/render_cache.h"
#include "discovery/device_feed.h"

namespace lanspotter::agent {

// The agent's live page: the fleet as a table in any browser, kept up to date by Server-Sent
// Events, and the JSON that scripts read.
//
//   /                         the page (HTML; /page.css and /page.js beside it)
//   /device/ADDRESS           one device's page
//   /api/devices              every device as JSON (the scanner's JSON fields and "state")
//   /api/devices/ADDRESS      one device
//   /api/devices/ADDRESS/history   the device's events of the last seven days, newest last,
//                             and its seven-day strip, {"events": [...], "strip": "aa-sp…",
//                             "strip_start": UNIX}; 404 "no history kept" where the agent
//                             keeps none
//   /events                   text/event-stream: "snapshot" on connect, then "change":
//                             {"now", "devices": [added in full, changed fields only],
//                              "seen": [[time, {"10.1.0.": [7, 8]}]], "removed": [addresses]}
//
// Every answer forbids inline script and style and anything from elsewhere
// (Content-Security-Policy: default-src 'self'): device texts reach the page as data only.
class LivePage {
 public:
  using Clock = std::chrono::steady_clock;

  // Changes go out at most this often, each round's replies in one event.
  static constexpr std::chrono::seconds kBatchInterval{1};

  // `fleet` must outlive the page.
  explicit LivePage(const FleetView& fleet, EventStream::Limits limits = {});
  LivePage(const LivePage&) = delete;
  LivePage& operator=(const LivePage&) = delete;

  // Takes the fleet's changes (FleetView::Update's batch, at `now` in Unix seconds) and sends
  // what is due to every open page; called on the watch loop, also without changes.
  void Step(const DeviceChangeBatch& batch, std::int64_t now,
            Clock::time_point tick = Clock::now());

  // The answer to a GET or HEAD of `path` (the target without its query), or nothing when the
  // path is not the live page's. Called on the server's thread.
  std::optional<HttpReply> Answer(const HttpRequest& request, std::string_view path);

  // Open event streams.
  std::size_t Clients() const { return events_.Clients(); }

  // Reads a device's history (by its address) as the JSON text of {"events": [...], ...}, or
  // nothing when the history cannot be read. Called on the server's thread alone.
  using HistoryReader = std::function<std::optional<std::string>(const std::string& address)>;
  // Set before the server starts; without one the page says that no history is kept.
  void SetHistoryReader(HistoryReader reader) { history_ = std::move(reader); }

 private:
  struct Pending {
    DeviceChangeKind kind = DeviceChangeKind::Changed;
    FieldSet fields;
    DeviceRecord record;
  };

  void Merge(const FeedChange& change);
  void Flush(std::int64_t now);
  std::string SnapshotEvent(std::int64_t now) const;
  DeviceState StateLocked(const DeviceRecord& record, std::int64_t now) const;
  HttpReply DeviceAnswer(std::string_view address) const;

  const FleetView& fleet_;
  HistoryReader history_;
  // Guards flaps_ and flapping_, which the server's thread reads.
  mutable std::mutex mutex_;
  FlapWatch flaps_;
  // The devices last told as flapping, with their silent mark.
  std::unordered_map<std::string, bool> flapping_;
  // Changes not sent yet, coalesced per address (the watch loop's alone).
  std::unordered_map<std::string, Pending> pending_;
  std::vector<std::string> order_;
  bool resetPending_ = false;
  std::optional<Clock::time_point> lastFlush_;
  RenderCache devicesJson_;
  EventStream events_;
};

}  // namespace lanspotter::agent
