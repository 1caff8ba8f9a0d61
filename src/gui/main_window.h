#pragma once

#include <QMainWindow>
#include <cstdint>
#include <memory>
#include <string>

#include "config/config_dir.h"
#include "config/settings.h"
#include "discovery/discovery_engine.h"
#include "gui/start_options.h"
#include "update/update_check.h"

class QLabel;
class QStatusBar;
class QTimer;

namespace lanspotter {

class ClickableLabel;
class DeviceTable;
class DeviceView;
class FilterField;
class AboutDialog;
class ConsoleWindow;
class ArrivalNotices;
class DesktopNotifier;
class SettingsDialog;
class HistoryKeeper;

// The message for an endpoint that could not be opened on `port`: the program that holds the
// port when the system tells it, else the system's `message` with the usual causes.
QString PortErrorText(const std::string& message, std::uint16_t port);

// What a main window is started with.
struct WindowConfig {
  ConfigDirs Dirs;
  StartOptions Options;
};

// The main window: device table, menu, shortcuts, the three timers, and the program's start
// and shutdown order. Handlers only call the routines of the other modules in order.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // `engine` must outlive the window.
  MainWindow(DiscoveryEngine& engine, WindowConfig config);
  ~MainWindow() override;

  // The three secondary windows, created after this one.
  void SetDialogs(AboutDialog* about, SettingsDialog* settings, ConsoleWindow* debug);

  DeviceView* DeviceTableView() const { return deviceView_; }
  DeviceTable* Devices() const { return deviceTable_; }
  QStatusBar* StatusBar() const { return statusBar_; }
  const std::string& DownloadURL() const { return downloadUrl_; }
  int DebugUnlockCount() const { return debugUnlockCount_; }
  std::int32_t DetectCount() const { return engine_.DetectCount(); }
  std::uint16_t UdpPort() const { return engine_.Endpoint().Port(); }
  DiscoveryEngine& Engine() const { return engine_; }
  const Settings& CurrentSettings() const { return settings_; }
  // The history file kept while the option is on, from the start on (before the window is
  // shown). Without one, as in a build without history, the option is not offered.
  void SetHistoryFile(const std::string& path);
  // Whether the window can keep a history (the Settings dialog offers the option then).
  bool OffersHistory() const { return history_ != nullptr; }
  // The file the history is read from while it is kept; empty while it is not.
  std::string HistoryFileInUse() const;
  // Opens the history of the device in the view's row `index`.
  void ShowHistory(const QModelIndex& index);
  // The height below the menu bar a window without a stored placement opens with: the designed
  // one, or taller where the screen has room for about twenty rows.
  int DesignedHeight() const { return designedHeight_; }
  // The options from now on (Settings' Apply and OK); the table's columns are laid out anew.
  void ApplySettings(const Settings& settings);

  // Starts an update check on a worker thread of its own; its result is applied on this
  // thread. The window never waits for it.
  void CheckForUpdate();
  void ApplyUpdateResult(const UpdateCheckResult& result);

  // Another start asked for this window: shown, in front and active.
  void BringToFront();

 signals:
  // The window has closed and written its settings: the application ends.
  void Closed();
  // The endpoint could not be opened and the user was told why: nothing runs, and the
  // program is to end with a failure.
  void StartFailed();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenu();
  void BuildActions();
  QWidget* BuildTopPanel(QWidget* parent);
  void AddWindowAction(const QString& name, const QString& text, const QKeySequence& key,
                       void (MainWindow::*handler)());

  // The height below the menu bar at which the table shows about twenty rows.
  int TwentyRowsHeight() const;
  // Room kept on the screen for the window's frame and title bar.
  static constexpr int kFrameAllowance = 40;

  void StartUp();
  void ReadWindowSettings();
  void MarkStartFailure();

  void DetectNow();
  void DetectShortcut();
  void RescanInterfaces();
  void OpenSelectedByAddress();
  void OpenSelectedByHostName();
  void CopySelectedAddresses();
  void SaveList();
  void ForgetSilentDevices();
  void Quit();
  void ClearFilterOrQuit();
  void ShowSettings();
  void ShowAbout();
  void OpenChangelog();
  void ToggleConsole();
  void SelectAllDevices();
  void FocusFilter();
  void ToggleFeederDiscovery();
  void CheckForUpdateShortcut();
  void MoveToScreenCorner();
  void OnDetectionTimer();
  void OnStartupTimer();
  void OnRefreshTimer();
  // Keeps the history or not, as the settings say.
  void KeepHistory();

  DiscoveryEngine& engine_;
  WindowConfig config_;
  Settings settings_;
  int debugUnlockCount_ = 0;
  int designedHeight_ = 0;
  bool settingsRead_ = false;
  bool formShown_ = false;
  std::string downloadUrl_;

  DeviceView* deviceView_ = nullptr;
  DeviceTable* deviceTable_ = nullptr;
  FilterField* filterField_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  ClickableLabel* wikiLogo_ = nullptr;
  ClickableLabel* updateBadge_ = nullptr;
  QTimer* detectionTimer_ = nullptr;
  QTimer* startupTimer_ = nullptr;
  QTimer* refreshTimer_ = nullptr;

  AboutDialog* aboutDialog_ = nullptr;
  SettingsDialog* settingsDialog_ = nullptr;
  ConsoleWindow* console_ = nullptr;
  DesktopNotifier* notifier_ = nullptr;
  ArrivalNotices* arrivalNotices_ = nullptr;
  std::unique_ptr<HistoryKeeper> history_;

  // Shared with the update checks' workers, which may outlive the window: the window is
  // unset when it goes, and a late answer is then dropped.
  struct UpdateHandOff;
  std::shared_ptr<UpdateHandOff> updateHandOff_;
};

}  // namespace lanspotter
