#include <iostream>
#include <string>
#include <vector>

#include "cli/history_command.h"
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
  if (parsed.options.checkUpdate) {
    return RunUpdateCommand(parsed.options, std::cout, std::cerr);
  }
  if (parsed.options.history && !parsed.options.watch) {
    return RunHistory(parsed.options, std::cout, std::cerr);
  }
  lanspotter::DiscoveryEngine engine;
  if (parsed.options.watch) {
    return RunWatch(engine, parsed.options, std::cout, std::cerr);
  }
  return RunScan(engine, parsed.options, std::cout, std::cerr);
}
