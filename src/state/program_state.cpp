#include "state/program_state.h"

namespace lanspotter {

ProgramSwitches CurrentSwitches() {
  return {
      .CfgPos = CfgPos,
      .CfgMove = CfgMove,
      .CfgAutoWidth = CfgAutoWidth,
      .CfgColUp = CfgColUp,
      .CfgColTemp = CfgColTemp,
      .CfgCheckUpdate = CfgCheckUpdate,
      .CfgNotify = CfgNotify,
      .CfgKeepSilent = CfgKeepSilent,
      .Fr24Enabled = Fr24Enabled,
      .LogAutoScroll = LogAutoScroll,
  };
}

void SetSwitches(const ProgramSwitches& switches) {
  CfgPos = switches.CfgPos;
  CfgMove = switches.CfgMove;
  CfgAutoWidth = switches.CfgAutoWidth;
  CfgColUp = switches.CfgColUp;
  CfgColTemp = switches.CfgColTemp;
  CfgCheckUpdate = switches.CfgCheckUpdate;
  CfgNotify = switches.CfgNotify;
  CfgKeepSilent = switches.CfgKeepSilent;
  Fr24Enabled = switches.Fr24Enabled;
  LogAutoScroll = switches.LogAutoScroll;
}

void ResetProgramState() {
  // First, so that no probe merges or logs into the state being reset.
  FeederProbes().Stop();
  // Drains the count of refused senders; its line goes with the log's reset.
  LogRefusedSenders();
  EventLog().SetClock({});
  EventLog().Reset();
  Receivers().Reset();
  BroadcastTargets().Reset();
  SetNowSecondsSource(nullptr);
  SetSwitches(ProgramSwitches{});
}

}  // namespace lanspotter
