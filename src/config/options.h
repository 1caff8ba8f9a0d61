#pragma once

#include <atomic>

namespace lanspotter {

// The five user options. The registry reads the column flags on the listener thread; only the
// GUI thread changes them.
inline std::atomic<bool> CfgPos{true};
inline std::atomic<bool> CfgMove{true};
inline std::atomic<bool> CfgAutoWidth{true};
inline std::atomic<bool> CfgColUp{false};
inline std::atomic<bool> CfgColTemp{false};

}  // namespace lanspotter
