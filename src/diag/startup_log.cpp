#include "diag/startup_log.h"

#include <cstdio>

#include "diag/build_settings.h"
#include "diag/event_log.h"
#include "diag/local_time.h"
#include "diag/program_version.h"

namespace lanspotter {

std::string TodayText() {
  const std::tm now = LocalTimeNow();
  char text[32];
  std::snprintf(text, sizeof text, "%04d.%02d.%02d", now.tm_year + 1900, now.tm_mon + 1,
                now.tm_mday);
  return text;
}

void LogStartupFacts(const std::string& configDir) {
  const VersionInfo& version = ProgramVersionInfo();
  if (version.VersionInitFailed) {
    LogEvent(LogLevel::Error, "version", version.VersionErrorText);
  } else {
    LogEvent(LogLevel::Info, "version", version.ProgramVersion);
  }
  LogEvent(LogLevel::Info, "platform", PlatformName);
  LogEvent(LogLevel::Info, "date", TodayText());
  LogEvent(LogLevel::Info, "config", configDir);
}

}  // namespace lanspotter
