#include "gui/form_main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "config/interfaces_file.h"
#include "config/settings_file.h"
#include "diag/build_settings.h"
#include "diag/event_log.h"
#include "diag/program_version.h"
#include "diag/startup_log.h"
#include "gui/clickable_label.h"
#include "gui/device_table.h"
#include "gui/form_about.h"
#include "gui/form_debug.h"
#include "gui/form_settings.h"
#include "gui/message_box.h"
#include "gui/status_note.h"
#include "gui/table_actions.h"
#include "gui/web_links.h"
#include "gui/window_placement.h"
#include "net/broadcast_targets.h"

// The pictures live in a static library; their registration must be pulled in by hand.
static void InitWindowResources() {
  Q_INIT_RESOURCE(resources);
}

namespace lanspotter {

namespace {

// The pictures are drawn for 144 pixels per inch; shown at 1.5 pixels per logical pixel.
QPixmap DesignPicture(const QString& path) {
  QPixmap picture(path);
  picture.setDevicePixelRatio(1.5);
  return picture;
}

}  // namespace

struct TForm1::UpdateHandOff {
  std::mutex mutex;
  TForm1* window = nullptr;
};

TForm1::TForm1(WindowConfig config)
    : config_(std::move(config)),
      UDPServer(config_.Port),
      DownloadURL_(InitialDownloadURL()),
      updateHandOff_(std::make_shared<UpdateHandOff>()) {
  updateHandOff_->window = this;
  InitWindowResources();
  setObjectName("Form1");
  setWindowTitle("LanSpotter");
  setWindowIcon(QIcon(":/lanspotter.png"));

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setCentralWidget(central);
  layout->addWidget(BuildTopPanel(central));

  ListView_ = new QTreeWidget(central);
  ListView_->setObjectName("ListView");
  SetUpDeviceTable(ListView_);
  ListView_->setAccessibleName("Devices");
  ListView_->installEventFilter(this);
  ListView_->viewport()->installEventFilter(this);
  layout->addWidget(ListView_, 1);
  // The keyboard starts on the table; Tab goes on to the logo and the badge.
  ListView_->setFocus();
  setTabOrder(ListView_, ImgWiki);
  setTabOrder(ImgWiki, ImgUpdate);

  StatusBar_ = new QStatusBar(this);
  StatusBar_->setObjectName("StatusBar");
  StatusBar_->setSizeGripEnabled(false);
  StatusBar_->setFixedHeight(DesignPixels(36));
  setStatusBar(StatusBar_);
  StatusLineLabel(StatusBar_);
  BuildMenu();
  BuildActions();

  Timer = new QTimer(this);
  Timer->setObjectName("Timer");
  Timer->setInterval(kDetectionIntervalSeconds * 1000);
  connect(Timer, &QTimer::timeout, this, &TForm1::TimerTimer);
  TmrUpdate = new QTimer(this);
  TmrUpdate->setObjectName("TmrUpdate");
  TmrUpdate->setInterval(5000);
  connect(TmrUpdate, &QTimer::timeout, this, &TForm1::TmrUpdateTimer);
  TmrUpdate->start();
  TmrLvUpdate = new QTimer(this);
  TmrLvUpdate->setObjectName("TmrLvUpdate");
  TmrLvUpdate->setInterval(1000);
  connect(TmrLvUpdate, &QTimer::timeout, this, &TForm1::TmrLvUpdateTimer);
  TmrLvUpdate->start();

  // The designed size is the area below the menu bar.
  const int menuHeight = menuBar()->isNativeMenuBar() ? 0 : menuBar()->sizeHint().height();
  resize(DesignPixels(850), DesignPixels(537) + menuHeight);
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  move(work.center() - rect().center());
}

TForm1::~TForm1() {
  std::lock_guard lock(updateHandOff_->mutex);
  updateHandOff_->window = nullptr;
}

void TForm1::SetDialogs(TForm_About* about, TForm_Settings* settings, TForm_Debug* debug) {
  Form_About = about;
  Form_Settings = settings;
  Form_Debug = debug;
}

QWidget* TForm1::BuildTopPanel(QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setObjectName("Panel1");
  auto* row = new QHBoxLayout(panel);
  const int margin = DesignPixels(8);
  row->setContentsMargins(margin, margin, margin, margin);

  ImgWiki = new ClickableLabel(panel);
  ImgWiki->setObjectName("ImgWiki");
  ImgWiki->setPixmap(DesignPicture(":/logo.png"));
  ImgWiki->setCursor(Qt::PointingHandCursor);
  ImgWiki->setAccessibleName("LanSpotter wiki");
  ImgWiki->setAccessibleDescription("Opens the wiki in the web browser");
  ImgWiki->setToolTip("LanSpotter wiki");
  connect(ImgWiki, &ClickableLabel::clicked, this, [] { OpenWebAddress(WikiURL()); });

  ImgUpdate = new ClickableLabel(panel);
  ImgUpdate->setObjectName("ImgUpdate");
  ImgUpdate->setPixmap(DesignPicture(":/update_badge.png"));
  ImgUpdate->setCursor(Qt::PointingHandCursor);
  ImgUpdate->setToolTip("Update available");
  ImgUpdate->setAccessibleName("Update available");
  ImgUpdate->setAccessibleDescription("Opens the download page in the web browser");
  ImgUpdate->hide();
  connect(ImgUpdate, &ClickableLabel::clicked, this, [this] { OpenWebAddress(DownloadURL_); });

  row->addWidget(ImgWiki);
  row->addStretch(1);
  row->addWidget(ImgUpdate);
  // Keeps the strip's height while the badge is hidden.
  panel->setFixedHeight(DesignPixels(89));
  return panel;
}

void TForm1::BuildMenu() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu1");
  auto item = [this](QMenu* menu, const QString& name, const QString& caption,
                     const QKeySequence& key, void (TForm1::*handler)()) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, handler);
    // Window-wide: the shortcut works wherever the focus is in this window.
    addAction(action);
  };
  QMenu* doMenu = bar->addMenu("&Do");
  doMenu->setObjectName("MenuItem3");
  item(doMenu, "MiDetect", "&Detect devices", Qt::Key_F5, &TForm1::DetectShortcut);
  item(doMenu, "MiScan", "&Rescan network interfaces", Qt::Key_F6, &TForm1::MiScanClick);
  QAction* feeders = doMenu->addAction("Discover &feeders");
  feeders->setObjectName("FR24Toggle");
  feeders->setCheckable(true);
  feeders->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F));
  feeders->setShortcutContext(Qt::WindowShortcut);
  connect(feeders, &QAction::triggered, this, &TForm1::FR24ToggleExecute);
  addAction(feeders);
  doMenu->addSeparator()->setObjectName("N1");
  item(doMenu, "MiOpenIP", "Open website(s) (via &IP)", Qt::Key_F9, &TForm1::MiOpenIPClick);
  item(doMenu, "MiOpenDNS", "Open website(s) (via D&NS)", Qt::Key_F10, &TForm1::MiOpenDNSClick);
  item(doMenu, "MiCopyIPs", "&Copy IP(s)", QKeySequence(Qt::CTRL | Qt::Key_C),
       &TForm1::MiCopyIPsClick);
  doMenu->addSeparator()->setObjectName("MenuItem5");
  item(doMenu, "MiExit", "E&xit", Qt::Key_Escape, &TForm1::MiExitClick);

  QMenu* editMenu = bar->addMenu("&Edit");
  editMenu->setObjectName("MenuItem4");
  item(editMenu, "MenuItem6", "&Settings\u2026", {}, &TForm1::ShowSettings);

  QMenu* helpMenu = bar->addMenu("&Help");
  helpMenu->setObjectName("MenuItem1");
  item(helpMenu, "MenuItem7", "&Changelog", {}, &TForm1::OpenChangelog);
  item(helpMenu, "MenuItem2", "&About", {}, &TForm1::ShowAbout);
}

void TForm1::AddWindowAction(const QString& name, const QKeySequence& key,
                             void (TForm1::*handler)()) {
  auto* action = new QAction(name, this);
  action->setObjectName(name);
  action->setShortcut(key);
  action->setShortcutContext(Qt::WindowShortcut);
  connect(action, &QAction::triggered, this, handler);
  addAction(action);
}

void TForm1::BuildActions() {
  AddWindowAction("DebugToggle", Qt::Key_F2, &TForm1::DebugToggleExecute);
  AddWindowAction("ListView_SelectAll", QKeySequence(Qt::CTRL | Qt::Key_A),
                  &TForm1::ListView_SelectAllExecute);
  AddWindowAction("CheckForUpdate", Qt::Key_F7, &TForm1::CheckForUpdateShortcut);
  AddWindowAction("MoveMainWindow", QKeySequence(Qt::ALT | Qt::Key_M),
                  &TForm1::MoveMainWindowExecute);
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!formShown_) {
    formShown_ = true;
    FormShow();
  }
}

void TForm1::FormShow() {
  if (config_.Options.EnableFr24) {
    FR24ToggleExecute();
  }
  if (config_.Options.DebugMode) {
    DebugUnlockCount_ = DebugUnlockLimit + 1;
  }
  const VersionInfo& version = ProgramVersionInfo();
  if (!version.VersionInitFailed) {
    setWindowTitle("LanSpotter " + QString::fromStdString(version.ProgramVersion));
  }
  LogStartupFacts(config_.Dirs.ConfigDir);
  const bool opened = OpenUdpEndpoint(UDPServer, [this](const std::string& message) {
    ShowMessage(this, QString::fromStdString(UdpOpenErrorText(message)), MessageKind::Error);
  });
  if (!opened) {
    MarkStartFailure();
    return;
  }
  ReadWindowSettings();
  BuildColumns(ListView_);
  MiDetectClick();
}

void TForm1::ReadWindowSettings() {
  const WindowPlacement current = CurrentPlacement(this);
  const WindowPlacement placement =
      ReadSettings(SettingsFilePath(config_.Dirs), current, VirtualDesktop());
  ApplyPlacement(this, placement, current);
  settingsRead_ = true;
}

void TForm1::MarkStartFailure() {
  QPalette red = ListView_->palette();
  red.setColor(QPalette::Base, QColor(255, 0, 0));
  ListView_->setPalette(red);
  const QString hint = "A critical error appeared. Lanspotter cannot work like this";
  ListView_->setToolTip(hint);
  ListView_->viewport()->setToolTip(hint);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The port goes first, so that LanSpotter can be started again at once; nothing is sent or
  // detected after the close.
  UDPServer.Stop();
  Timer->stop();
  TmrUpdate->stop();
  TmrLvUpdate->stop();
  WriteSettings(config_.Dirs, CurrentPlacement(this), settingsRead_);
  event->accept();
  emit Closed();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListView_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // As a double click on the current cell: by host name from that column, else by address.
      const int column = ListView_->currentColumn();
      OpenOnDoubleClick(ListView_,
                        column >= 0 && ListView_->headerItem()->text(column) == "Hostname");
      return true;
    }
  }
  if (watched == ListView_->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      const auto* press = static_cast<QMouseEvent*>(event);
      HostnameColumnClicked_ = HostnameColumnHit(ListView_, press->position().toPoint().x());
    } else if (event->type() == QEvent::MouseButtonDblClick) {
      OpenOnDoubleClick(ListView_, HostnameColumnClicked_);
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::MiDetectClick() {
  Timer->stop();
  detection_.Run(UDPServer);
  Timer->start();
}

void TForm1::DetectShortcut() {
  MiDetectClick();
  ShowStatusNote(StatusBar_, "Searching for devices (asked at " +
                                 QTime::currentTime().toString("HH:mm:ss") + ")");
}

void TForm1::MiScanClick() {
  RescanNetworkInterfaces();
  const std::size_t targets = SubnetBroadIPs().Count();
  ShowStatusNote(StatusBar_, "Network interfaces rescanned: " + QString::number(targets) +
                                 (targets == 1 ? " broadcast address" : " broadcast addresses"));
}

void TForm1::MiOpenIPClick() {
  OpenSelectedByIP(ListView_);
}

void TForm1::MiOpenDNSClick() {
  OpenSelectedByHostname(ListView_);
}

void TForm1::MiCopyIPsClick() {
  CopySelectedIPs(ListView_);
}

void TForm1::MiExitClick() {
  close();
}

void TForm1::ShowSettings() {
  if (Form_Settings != nullptr) {
    Form_Settings->show();
    Form_Settings->raise();
    Form_Settings->activateWindow();
  }
}

void TForm1::ShowAbout() {
  if (Form_About != nullptr) {
    Form_About->show();
    Form_About->raise();
    Form_About->activateWindow();
  }
}

void TForm1::OpenChangelog() {
  OpenWebAddress(ChangelogURL());
}

void TForm1::DebugToggleExecute() {
  if (DebugUnlockCount_ > DebugUnlockLimit) {
    if (Form_Debug != nullptr) {
      Form_Debug->ShowConsole();
    }
    return;
  }
  ++DebugUnlockCount_;
}

void TForm1::ListView_SelectAllExecute() {
  SelectAllRows(ListView_);
}

void TForm1::FR24ToggleExecute() {
  ToggleFr24();
  // The menu item shows the switch, however it was flipped.
  findChild<QAction*>("FR24Toggle")->setChecked(Fr24Enabled.load());
}

void TForm1::CheckForUpdateShortcut() {
  CheckForUpdateExecute();
}

void TForm1::CheckForUpdateExecute() {
  const std::string version = ProgramVersionInfo().ProgramVersion;
  if (version.empty()) {
    return;
  }
  // The request may wait for the network until its deadline: it runs on a detached worker,
  // so that closing the window never waits for it. The worker holds only the hand-off and
  // copies, and gives its answer to this thread while the window is known to exist.
  try {
    std::thread([handOff = updateHandOff_, version, url = UpdateURL(),
                 agent = UpdateUserAgent(version, DebugUnlockCount_)] {
      UpdateAnswer answer = FetchUpdateAnswer(url, agent);
      std::lock_guard lock(handOff->mutex);
      if (TForm1* window = handOff->window; window != nullptr) {
        // The window is the call's context: should it go before the call runs, Qt drops it.
        QMetaObject::invokeMethod(
            window,
            [window, version, answer = std::move(answer)] {
              window->ApplyUpdateResult(EvaluateUpdateAnswer(version, answer));
            },
            Qt::QueuedConnection);
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the check ends as one without an answer.
    ApplyUpdateResult(EvaluateUpdateAnswer(version, {false, {}, "no thread for the check"}));
  }
}

void TForm1::ApplyUpdateResult(const UpdateCheckResult& result) {
  if (!result.Ran) {
    return;
  }
  DownloadURL_ = result.DownloadURL;
  ImgUpdate->setVisible(result.BadgeVisible);
  if (!result.Failure.empty()) {
    ShowStatusNote(StatusBar_, "update check failed: " + ShownText(result.Failure));
  } else if (result.BadgeVisible) {
    ShowStatusNote(StatusBar_, "New version available: " + ShownText(result.Version));
  } else {
    ShowStatusNote(StatusBar_, "No new version found");
  }
}

void TForm1::MoveMainWindowExecute() {
  QApplication::beep();
  move(50, 50);
}

void TForm1::TimerTimer() {
  MiDetectClick();
}

void TForm1::TmrUpdateTimer() {
  // Once. The check goes on in the background; the interfaces file is read now, whether or
  // not the service has answered yet.
  TmrUpdate->stop();
  CheckForUpdateExecute();
  ReadInterfacesFile(JoinPath(config_.Dirs.ConfigDir, std::string(kInterfacesFileName)),
                     SubnetBroadIPs());
}

void TForm1::TmrLvUpdateTimer() {
  // Replies lost since the last PINGs are asked for once more within this second; the table
  // shows them at a later tick.
  detection_.RepeatIfLost(UDPServer);
  SyncTable(ListView_, StatusBar_);
}

}  // namespace lanspotter
