#pragma once

#include <memory>

#include "gui/main_window.h"

namespace lanspotter {

class AboutDialog;
class ConsoleWindow;
class SettingsDialog;

// The program's four windows, created hidden in the order main window, About, Settings,
// console. The three secondary ones belong to the main window.
struct AppWindows {
  // `engine` must outlive the windows.
  AppWindows(DiscoveryEngine& engine, const WindowConfig& config);

  std::unique_ptr<MainWindow> Main;
  AboutDialog* About = nullptr;
  SettingsDialog* Settings = nullptr;
  ConsoleWindow* Console = nullptr;
};

}  // namespace lanspotter
