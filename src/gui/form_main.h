#pragma once

#include <QMainWindow>
#include <cstdint>
#include <memory>
#include <string>

#include "config/config_dir.h"
#include "discovery/detection.h"
#include "discovery/protocol.h"
#include "discovery/udp_endpoint.h"
#include "gui/start_options.h"
#include "update/update_check.h"

class QLabel;
class QStatusBar;
class QTimer;
class QTreeWidget;

namespace lanspotter {

class ClickableLabel;
class TForm_About;
class TForm_Debug;
class TForm_Settings;

// What a main window is started with.
struct WindowConfig {
  ConfigDirs Dirs;
  std::uint16_t Port = ReceiverPort;
  StartOptions Options;
};

// The main window: device table, menu, shortcuts, the three timers, and the program's start
// and shutdown order. Handlers only call the routines of the other modules in order.
class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(WindowConfig config);
  ~TForm1() override;

  // The three secondary windows, created after this one.
  void SetDialogs(TForm_About* about, TForm_Settings* settings, TForm_Debug* debug);

  QTreeWidget* ListView() const { return ListView_; }
  QStatusBar* StatusBar() const { return StatusBar_; }
  const std::string& DownloadURL() const { return DownloadURL_; }
  int DebugUnlockCount() const { return DebugUnlockCount_; }
  std::int32_t DetectCount() const { return detection_.DetectCount(); }
  bool HostnameColumnClicked() const { return HostnameColumnClicked_; }
  std::uint16_t UdpPort() const { return UDPServer.Port(); }

  // Starts an update check on a worker thread of its own; its result is applied on this
  // thread. The window never waits for it.
  void CheckForUpdateExecute();
  void ApplyUpdateResult(const UpdateCheckResult& result);

 signals:
  // The window has closed and written its settings: the application ends.
  void Closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenu();
  void BuildActions();
  QWidget* BuildTopPanel(QWidget* parent);
  void AddWindowAction(const QString& name, const QKeySequence& key, void (TForm1::*handler)());

  void FormShow();
  void ReadWindowSettings();
  void MarkStartFailure();

  void MiDetectClick();
  void DetectShortcut();
  void MiScanClick();
  void MiOpenIPClick();
  void MiOpenDNSClick();
  void MiCopyIPsClick();
  void MiExitClick();
  void ShowSettings();
  void ShowAbout();
  void OpenChangelog();
  void DebugToggleExecute();
  void ListView_SelectAllExecute();
  void FR24ToggleExecute();
  void CheckForUpdateShortcut();
  void MoveMainWindowExecute();
  void TimerTimer();
  void TmrUpdateTimer();
  void TmrLvUpdateTimer();

  WindowConfig config_;
  UdpEndpoint UDPServer;
  DetectionCycle detection_;
  int DebugUnlockCount_ = 0;
  bool HostnameColumnClicked_ = false;
  bool settingsRead_ = false;
  bool formShown_ = false;
  std::string DownloadURL_;

  QTreeWidget* ListView_ = nullptr;
  QStatusBar* StatusBar_ = nullptr;
  ClickableLabel* ImgWiki = nullptr;
  ClickableLabel* ImgUpdate = nullptr;
  QTimer* Timer = nullptr;
  QTimer* TmrUpdate = nullptr;
  QTimer* TmrLvUpdate = nullptr;

  TForm_About* Form_About = nullptr;
  TForm_Settings* Form_Settings = nullptr;
  TForm_Debug* Form_Debug = nullptr;

  // Shared with the update checks' workers, which may outlive the window: the window is
  // unset when it goes, and a late answer is then dropped.
  struct UpdateHandOff;
  std::shared_ptr<UpdateHandOff> updateHandOff_;
};

}  // namespace lanspotter
