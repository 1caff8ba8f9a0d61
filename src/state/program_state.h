#pragma once

// The process-wide state, gathered in one place: the option switches, the event log, the
// device registry, the broadcast targets and the feeder probes. Each part lives with the code
// that uses it; this is the one place that knows them all and brings them back to program start.
#include "config/options.h"
#include "diag/event_log.h"
#include "discovery/feeder_probe_worker.h"
#include "discovery/protocol.h"
#include "discovery/receiver.h"
#include "net/broadcast_targets.h"

namespace lanspotter {

// The process-wide switches as one value. The member initializers are their values at
// program start.
struct ProgramSwitches {
  bool CfgPos = true;
  bool CfgMove = true;
  bool CfgAutoWidth = true;
  bool CfgColUp = false;
  bool CfgColTemp = false;
  bool CfgCheckUpdate = true;
  bool CfgNotify = false;
  bool CfgKeepSilent = false;
  bool Fr24Enabled = false;
  bool LogAutoScroll = true;

  bool operator==(const ProgramSwitches&) const = default;
};

ProgramSwitches CurrentSwitches();
void SetSwitches(const ProgramSwitches& switches);

// The process as at program start: feeder probes stopped, the log empty on the local clock, the
// registry and the target list empty, NowSeconds on the wall clock and every switch at its start
// value. For tests, benchmarks and tools that run many starts in one process. The log's observer
// stays: it belongs to the view that set it (the debug console's model), which may already
// exist.
void ResetProgramState();

}  // namespace lanspotter
