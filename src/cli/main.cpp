#include <iostream>
#include <string>
#include <vector>

#include "cli/history_command.h"
#include "cli/notify_test.h"
#include "cli/scan_options.h"
#include "cli/scanner.h"
#include "cli/update_command.h"
#include "cli/watch.h"
#include "diag/program_version.h"
#include "discovery/discovery_engine.h"

int main(int argc, char** argv) {
  using namespace lanspotter::cli;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const ParseResult parsed = ParseScanOptions(args);
  if (!parsed.error.empty()) {
    std::cerr << "lanspotter-scan: " << parsed.error << "\n\n" << UsageText();
    return kExitUsage;
  }
  if (parsed.options.help) {
    std::cout << UsageText();
    return kExitOk;
  }
  if (parsed.options.version) {
    std::cout << "lanspotter-scan " << lanspotter::ProgramVersionInfo().ProgramVersion << "\n";
    return kExitOk;
  }
  if (parsed.options.notifyTest) {
    return RunNotifyTest(parsed.options, std::cout, std::cerr);
  }
  if (parsed.options.checkUpdate) {
    return RunUpdateCommand(parsed.options, std::cout, std::cerr);
  }
  if (parsed.options.history && !parsed.options.watch) {
    return RunHistory(parsed.options, std::cout, std::cerr);
  }
  ScanOptions options = parsed.options;
  if (options.webConfigFile) {
    // Read before anything starts, so that a bad file is a usage error and nothing listens.
    auto loaded = lanspotter::agent::LoadWebSecurity(*options.webConfigFile);
    if (!loaded.security) {
      std::cerr << "lanspotter-scan: --web-config " << *options.webConfigFile << ": "
                << loaded.error << "\n";
      return kExitUsage;
    }
    options.webSecurity = std::move(loaded.security);
  }
  lanspotter::DiscoveryEngine engine;
  if (options.watch) {
    return RunWatch(engine, options, std::cout, std::cerr);
  }
  return RunScan(engine, options, std::cout, std::cerr);
}
