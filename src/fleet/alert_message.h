#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fleet/fleet_event.h"

namespace lanspotter {

// How a batch of events goes to the receiver: one JSON document, or one plain line per event
// (what ntfy and Gotify take as a message).
enum class AlertFormat { Json, Text };

std::optional<AlertFormat> ParseAlertFormat(std::string_view text);
// "application/json" or "text/plain; charset=utf-8".
std::string_view AlertContentType(AlertFormat format);

// The kinds of events that alert, one bit per FleetEventKind.
class AlertKinds {
 public:
  constexpr AlertKinds() = default;
  // silent and back: a device that goes and comes back.
  static AlertKinds Default();

  void Add(FleetEventKind kind) { bits_ |= Bit(kind); }
  bool Has(FleetEventKind kind) const { return (bits_ & Bit(kind)) != 0; }
  bool Empty() const { return bits_ == 0; }
  bool operator==(const AlertKinds&) const = default;

 private:
  static unsigned Bit(FleetEventKind kind) { return 1u << static_cast<unsigned>(kind); }
  unsigned bits_ = 0;
};

// "silent,back,appeared,moved" (any of them, apart by commas); nothing for an empty list or a
// name that is not silent, back, appeared or moved.
std::optional<AlertKinds> ParseAlertKinds(std::string_view text);

// The request body for `events`. JSON: {"events":[{"event","time","ip","mac","hostname",
// "device_type", and "silent_for", "from", "changed" where they apply}]}, plus "dropped" when
// `dropped` events were lost before this request (the queue was full). Text: one line per
// event, device texts with their control characters written out, so that a device cannot add
// lines of its own.
std::string AlertBody(const std::vector<FleetEvent>& events, AlertFormat format,
                      std::uint64_t dropped);

// One event named "test" from this machine (`machine`) at `unixSeconds`, to try a receiver.
std::string TestAlertBody(AlertFormat format, std::int64_t unixSeconds, std::string_view machine);

}  // namespace lanspotter
