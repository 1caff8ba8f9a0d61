#pragma once

#include <atomic>

namespace lanspotter {

// The user options. The registry reads the column flags on the listener thread; only the GUI
// thread changes them.
inline std::atomic<bool> CfgPos{true};
inline std::atomic<bool> CfgMove{true};
inline std::atomic<bool> CfgAutoWidth{true};
inline std::atomic<bool> CfgColUp{false};
inline std::atomic<bool> CfgColTemp{false};
// Whether the window looks for a new version once after its start (F7 always does).
inline std::atomic<bool> CfgCheckUpdate{true};
// Whether the window tells the desktop when devices appear or fall silent.
inline std::atomic<bool> CfgNotify{false};
// Whether the window keeps devices silent past the limit in its list, marked silent, for a day.
inline std::atomic<bool> CfgKeepSilent{false};

}  // namespace lanspotter
