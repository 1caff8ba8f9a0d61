#include "gui/app_windows.h"

#include "gui/about_dialog.h"
#include "gui/console_window.h"
#include "gui/settings_dialog.h"

namespace lanspotter {

AppWindows::AppWindows(DiscoveryEngine& engine, const WindowConfig& config)
    : Main(std::make_unique<MainWindow>(engine, config)),
      About(new AboutDialog(Main.get())),
      Settings(new SettingsDialog(Main.get(), config.Dirs)),
      Console(new ConsoleWindow(Main.get(), engine.Registry())) {
  Main->SetDialogs(About, Settings, Console);
}

}  // namespace lanspotter
