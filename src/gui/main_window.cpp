#include "gui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "config/interfaces_file.h"
#include "config/settings_file.h"
#include "diag/build_settings.h"
#include "diag/event_log.h"
#include "diag/program_version.h"
#include "diag/startup_log.h"
#include "discovery/receiver.h"
#include "fleet/history_keeper.h"
#include "gui/about_dialog.h"
#include "gui/arrival_notices.h"
#include "gui/clickable_label.h"
#include "gui/column_chooser.h"
#include "gui/console_window.h"
#include "gui/desktop_notifier.h"
#include "gui/device_header.h"
#include "gui/device_menu.h"
#include "gui/device_sort_proxy.h"
#include "gui/device_table.h"
#include "gui/device_table_model.h"
#include "gui/device_view.h"
#include "gui/empty_view_hint.h"
#include "gui/filter_field.h"
#include "gui/history_dialog.h"
#include "gui/message_box.h"
#include "gui/save_list.h"
#include "gui/settings_dialog.h"
#include "gui/status_note.h"
#include "gui/table_actions.h"
#include "gui/web_links.h"
#include "gui/window_placement.h"
#include "net/broadcast_targets.h"
#include "net/port_holder.h"

// The pictures live in a static library; their registration must be pulled in by hand.
static void InitWindowResources() {
  Q_INIT_RESOURCE(resources);
}

namespace lanspotter {

struct MainWindow::UpdateHandOff {
  std::mutex mutex;
  MainWindow* window = nullptr;
};

MainWindow::MainWindow(DiscoveryEngine& engine, WindowConfig config)
    : engine_(engine),
      config_(std::move(config)),
      downloadUrl_(InitialDownloadURL()),
      updateHandOff_(std::make_shared<UpdateHandOff>()) {
  updateHandOff_->window = this;
  InitWindowResources();
  setObjectName("mainWindow");
  setWindowTitle("LanSpotter");
  setWindowIcon(QIcon(":/lanspotter.png"));

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setCentralWidget(central);
  layout->addWidget(BuildTopPanel(central));

  deviceView_ = new DeviceView(central);
  deviceView_->setObjectName("deviceView");
  deviceView_->setAccessibleName("Devices");
  connect(deviceView_, &DeviceView::openRequested, this, [this](const QModelIndex& index) {
    OpenFromIndex(deviceView_, engine_.Registry(), index);
  });
  connect(deviceView_, &DeviceView::menuRequested, this, [this](const QPoint& place) {
    // "History…" where the window can keep one.
    PopUpDeviceMenu(deviceView_, engine_.Registry(), place,
                    OffersHistory()
                        ? HistoryOpener([this](const QModelIndex& index) { ShowHistory(index); })
                        : HistoryOpener());
  });
  filterField_ = new FilterField(deviceView_, central);
  filterField_->setObjectName("filterField");
  layout->addWidget(filterField_);
  layout->addWidget(deviceView_, 1);
  // The keyboard starts on the table; Tab goes on to its header (the column menu), the logo and
  // the badge.
  deviceView_->setFocus();
  setTabOrder(filterField_, deviceView_);
  setTabOrder(deviceView_, deviceView_->Header());
  setTabOrder(deviceView_->Header(), wikiLogo_);
  setTabOrder(wikiLogo_, updateBadge_);

  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName("statusBar");
  statusBar_->setSizeGripEnabled(false);
  statusBar_->setFixedHeight(DesignPixels(36));
  setStatusBar(statusBar_);
  deviceTable_ = new DeviceTable(engine_.Registry(), deviceView_, statusBar_, this);
  connect(filterField_, &QLineEdit::textChanged, deviceTable_, &DeviceTable::SetFilter);
  InstallColumnChooser(deviceTable_);
  // The header's column chooser switches the optional columns as the Settings dialog does.
  connect(deviceTable_, &DeviceTable::ColumnsChanged, this, [this] {
    const DeviceColumns& columns = deviceTable_->Model()->Columns();
    settings_.showUptime = columns.Shows(DeviceField::Uptime);
    settings_.showTemperature = columns.Shows(DeviceField::Temperature);
  });
  BuildActions();
  BuildMenu();

  detectionTimer_ = new QTimer(this);
  detectionTimer_->setObjectName("detectionTimer");
  detectionTimer_->setInterval(kDetectionIntervalSeconds * 1000);
  connect(detectionTimer_, &QTimer::timeout, this, &MainWindow::OnDetectionTimer);
  startupTimer_ = new QTimer(this);
  startupTimer_->setObjectName("startupTimer");
  startupTimer_->setInterval(5000);
  connect(startupTimer_, &QTimer::timeout, this, &MainWindow::OnStartupTimer);
  startupTimer_->start();
  refreshTimer_ = new QTimer(this);
  refreshTimer_->setObjectName("refreshTimer");
  refreshTimer_->setInterval(1000);
  connect(refreshTimer_, &QTimer::timeout, this, &MainWindow::OnRefreshTimer);
  notifier_ = new DesktopNotifier(this);
  notifier_->setObjectName("desktopNotifier");
  // Owned by the window, as its parent.
  arrivalNotices_ = new ArrivalNotices(engine_.Registry(), notifier_, this);
  arrivalNotices_->HushNextDetection();
  refreshTimer_->start();

  // The designed size is the area below the menu bar, made taller where the screen has room
  // for about twenty rows.
  const int menuHeight = menuBar()->isNativeMenuBar() ? 0 : menuBar()->sizeHint().height();
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  designedHeight_ = std::max(
      DesignPixels(537),
      std::min(TwentyRowsHeight(), work.height() - menuHeight - DesignPixels(kFrameAllowance)));
  resize(DesignPixels(850), designedHeight_ + menuHeight);
  move(work.center() - rect().center());
}

int MainWindow::TwentyRowsHeight() const {
  constexpr int kRows = 20;
  // An item is its text's height and the style's margins above and below it.
  const int row = QFontMetrics(deviceView_->font()).height() +
                  2 * deviceView_->style()->pixelMetric(QStyle::PM_FocusFrameVMargin) + 2;
  return DesignPixels(89) + filterField_->sizeHint().height() +
         deviceView_->header()->sizeHint().height() + kRows * row +
         deviceView_->horizontalScrollBar()->sizeHint().height() + DesignPixels(36);
}

MainWindow::~MainWindow() {
  std::lock_guard lock(updateHandOff_->mutex);
  updateHandOff_->window = nullptr;
}

void MainWindow::SetDialogs(AboutDialog* about, SettingsDialog* settings, ConsoleWindow* debug) {
  aboutDialog_ = about;
  settingsDialog_ = settings;
  console_ = debug;
}

QWidget* MainWindow::BuildTopPanel(QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setObjectName("topPanel");
  auto* row = new QHBoxLayout(panel);
  const int margin = DesignPixels(8);
  row->setContentsMargins(margin, margin, margin, margin);

  wikiLogo_ = new ClickableLabel(panel);
  wikiLogo_->setObjectName("wikiLogo");
  wikiLogo_->SetPicture(":/logo.svg", QSize(DesignPixels(140), DesignPixels(73)),
                        ":/logo_dark.svg");
  wikiLogo_->SetAccessibleRole(QAccessible::Link);
  wikiLogo_->setCursor(Qt::PointingHandCursor);
  wikiLogo_->setAccessibleName("LanSpotter wiki");
  wikiLogo_->setAccessibleDescription("Opens the wiki in the web browser");
  wikiLogo_->setToolTip("LanSpotter wiki");
  connect(wikiLogo_, &ClickableLabel::clicked, this, [] { OpenWebAddress(WikiURL()); });

  updateBadge_ = new ClickableLabel(panel);
  updateBadge_->setObjectName("updateBadge");
  updateBadge_->SetPicture(":/update_badge.svg", QSize(DesignPixels(73), DesignPixels(73)));
  updateBadge_->SetAccessibleRole(QAccessible::Link);
  updateBadge_->setCursor(Qt::PointingHandCursor);
  updateBadge_->setToolTip("Update available");
  updateBadge_->setAccessibleName("Update available");
  updateBadge_->setAccessibleDescription("Opens the download page in the web browser");
  updateBadge_->hide();
  connect(updateBadge_, &ClickableLabel::clicked, this, [this] { OpenWebAddress(downloadUrl_); });

  row->addWidget(wikiLogo_);
  row->addStretch(1);
  row->addWidget(updateBadge_);
  // Keeps the strip's height while the badge is hidden.
  panel->setFixedHeight(DesignPixels(89));
  return panel;
}

void MainWindow::BuildMenu() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("mainMenu");
  auto item = [this](QMenu* menu, const QString& name, const QString& caption,
                     const QKeySequence& key, void (MainWindow::*handler)()) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, handler);
    // Window-wide: the shortcut works wherever the focus is in this window.
    addAction(action);
  };
  QMenu* doMenu = bar->addMenu("&Do");
  doMenu->setObjectName("doMenu");
  item(doMenu, "detectAction", "&Detect devices", Qt::Key_F5, &MainWindow::DetectShortcut);
  item(doMenu, "rescanAction", "&Rescan network interfaces", Qt::Key_F6,
       &MainWindow::RescanInterfaces);
  QAction* feeders = doMenu->addAction("Discover &feeders");
  feeders->setObjectName("feederAction");
  feeders->setCheckable(true);
  feeders->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F));
  feeders->setShortcutContext(Qt::WindowShortcut);
  connect(feeders, &QAction::triggered, this, &MainWindow::ToggleFeederDiscovery);
  addAction(feeders);
  doMenu->addSeparator()->setObjectName("feederSeparator");
  item(doMenu, "openByAddressAction", "Open website(s) by &IP address", Qt::Key_F9,
       &MainWindow::OpenSelectedByAddress);
  item(doMenu, "openByHostNameAction", "Open website(s) by &host name", Qt::Key_F10,
       &MainWindow::OpenSelectedByHostName);
  item(doMenu, "copyAddressesAction", "&Copy IP address(es)", QKeySequence(Qt::CTRL | Qt::Key_C),
       &MainWindow::CopySelectedAddresses);
  item(doMenu, "saveListAction", "&Save list as\u2026", QKeySequence(Qt::CTRL | Qt::Key_S),
       &MainWindow::SaveList);
  item(doMenu, "forgetSilentAction", "Forget silent de&vices", {},
       &MainWindow::ForgetSilentDevices);
  QAction* forget = findChild<QAction*>("forgetSilentAction");
  // Only when the table has some.
  forget->setEnabled(false);
  connect(deviceTable_, &DeviceTable::silentCountChanged, forget,
          [forget](int count) { forget->setEnabled(count > 0); });
  doMenu->addSeparator()->setObjectName("exitSeparator");
  item(doMenu, "quitAction", "E&xit", QKeySequence(Qt::CTRL | Qt::Key_Q), &MainWindow::Quit);

  // Where people look for them: the window-wide keys, found in the menus too.
  QMenu* editMenu = bar->addMenu("&Edit");
  editMenu->setObjectName("editMenu");
  editMenu->addAction(findChild<QAction*>("filterAction"));
  editMenu->addAction(findChild<QAction*>("selectAllAction"));
  editMenu->addSeparator();
  item(editMenu, "settingsAction", "&Settings\u2026", {}, &MainWindow::ShowSettings);

  QMenu* viewMenu = bar->addMenu("&View");
  viewMenu->setObjectName("viewMenu");
  QMenu* columns = viewMenu->addMenu("&Columns");
  columns->setObjectName("viewColumnsMenu");
  connect(columns, &QMenu::aboutToShow, this,
          [this, columns] { FillColumnMenu(columns, deviceTable_); });
  viewMenu->addSeparator();
  QAction* onlySilent = viewMenu->addAction("Show only &silent devices");
  onlySilent->setObjectName("onlySilentAction");
  QAction* onlyAnswering = viewMenu->addAction("Show only &answering devices");
  onlyAnswering->setObjectName("onlyAnsweringAction");
  for (QAction* only : {onlySilent, onlyAnswering}) {
    only->setCheckable(true);
    // One or none: the other is switched off, and none shows every device.
    connect(only, &QAction::triggered, this, [this, onlySilent, onlyAnswering, only](bool on) {
      (only == onlySilent ? onlyAnswering : onlySilent)->setChecked(false);
      using States = DeviceSortProxy::States;
      deviceTable_->ShowStates(!on                  ? States::All
                               : only == onlySilent ? States::OnlySilent
                                                    : States::OnlyAnswering);
    });
  }
  viewMenu->addSeparator();
  QAction* console = viewMenu->addAction("C&onsole");
  console->setObjectName("viewConsoleAction");
  connect(console, &QAction::triggered, this, [this] {
    if (console_ != nullptr) {
      console_->ShowConsole();
    }
  });

  QMenu* helpMenu = bar->addMenu("&Help");
  helpMenu->setObjectName("helpMenu");
  item(helpMenu, "changelogAction", "&Changelog", {}, &MainWindow::OpenChangelog);
  item(helpMenu, "aboutAction", "&About", {}, &MainWindow::ShowAbout);
}

void MainWindow::AddWindowAction(const QString& name, const QString& text, const QKeySequence& key,
                                 void (MainWindow::*handler)()) {
  auto* action = new QAction(text, this);
  action->setObjectName(name);
  action->setShortcut(key);
  action->setShortcutContext(Qt::WindowShortcut);
  connect(action, &QAction::triggered, this, handler);
  addAction(action);
}

void MainWindow::BuildActions() {
  // Esc ends the program, but a filter that is set goes first: the list it hides is not lost
  // with one key too many.
  AddWindowAction("escapeAction", tr("Clear the filter or exit"), Qt::Key_Escape,
                  &MainWindow::ClearFilterOrQuit);
  AddWindowAction("consoleAction", tr("Show or hide the console"), Qt::Key_F2,
                  &MainWindow::ToggleConsole);
  AddWindowAction("selectAllAction", tr("Select &all"), QKeySequence(Qt::CTRL | Qt::Key_A),
                  &MainWindow::SelectAllDevices);
  AddWindowAction("filterAction", tr("&Find\u2026"), QKeySequence(Qt::CTRL | Qt::Key_F),
                  &MainWindow::FocusFilter);
  AddWindowAction("updateCheckAction", tr("Check for a new version"), Qt::Key_F7,
                  &MainWindow::CheckForUpdateShortcut);
  AddWindowAction("moveToCornerAction", tr("Move the window to the screen's corner"),
                  QKeySequence(Qt::ALT | Qt::Key_M), &MainWindow::MoveToScreenCorner);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!formShown_) {
    formShown_ = true;
    StartUp();
  }
}

void MainWindow::StartUp() {
  if (config_.Options.EnableFr24) {
    ToggleFeederDiscovery();
  }
  if (config_.Options.DebugMode) {
    debugUnlockCount_ = DebugUnlockLimit + 1;
  }
  const VersionInfo& version = ProgramVersionInfo();
  if (!version.VersionInitFailed) {
    setWindowTitle("LanSpotter " + QString::fromStdString(version.ProgramVersion));
  }
  LogStartupFacts(config_.Dirs.ConfigDir);
  const bool opened = engine_.Open([this](const std::string& message) {
    // Nothing goes on behind the message: no detection, no update check.
    detectionTimer_->stop();
    startupTimer_->stop();
    refreshTimer_->stop();
    const QString text = PortErrorText(message, engine_.Endpoint().Port());
    // Started from a terminal, the reason stays there too.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    ShowMessage(this, text, MessageKind::Error);
  });
  if (!opened) {
    MarkStartFailure();
    emit StartFailed();
    return;
  }
  ReadWindowSettings();
  deviceTable_->BuildColumns();
  new EmptyViewHint(deviceView_, SearchingHint(engine_.Endpoint().Port()));
  DetectNow();
}

void MainWindow::ReadWindowSettings() {
  const WindowPlacement current = CurrentPlacement(this);
  const StoredSettings stored =
      ReadSettings(SettingsFilePath(config_.Dirs), current, VirtualDesktop());
  settings_ = stored.settings;
  deviceTable_->UseSettings(settings_);
  arrivalNotices_->SetEnabled(settings_.notify);
  KeepHistory();
  deviceTable_->SetLayout(stored.layout);
  WindowPlacement placement = stored.placement;
  // Kept on the desktop, the window may still straddle two screens or pass a smaller one.
  if (settings_.keepOnScreen) {
    placement = FitOnScreen(placement);
  }
  ApplyPlacement(this, placement, current);
  settingsRead_ = true;
}

QString PortErrorText(const std::string& message, std::uint16_t port) {
  const std::optional<PortHolder> holder = FindUdpPortHolder(port);
  if (!holder) {
    return QString::fromStdString(UdpOpenErrorText(message));
  }
  return QString(
             "UDP port %1 is in use by %2 (process %3). LanSpotter needs this port for the "
             "devices' replies: end that program, then start LanSpotter again.")
      .arg(port)
      .arg(QString::fromStdString(holder->Program))
      .arg(holder->ProcessId);
}

void MainWindow::BringToFront() {
  if (isMinimized()) {
    showNormal();
  } else {
    show();
  }
  raise();
  activateWindow();
}

void MainWindow::MarkStartFailure() {
  QPalette red = deviceView_->palette();
  red.setColor(QPalette::Base, QColor(255, 0, 0));
  deviceView_->setPalette(red);
  const QString hint = "A critical error appeared. LanSpotter cannot work like this.";
  deviceView_->setToolTip(hint);
  deviceView_->viewport()->setToolTip(hint);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The port goes first, so that LanSpotter can be started again at once; nothing is sent or
  // detected after the close.
  engine_.Stop();
  detectionTimer_->stop();
  startupTimer_->stop();
  refreshTimer_->stop();
  // What the registry told last is written now.
  if (history_ != nullptr) {
    history_->Keep(false);
  }
  // Where the desktop places the window, the program's idea of its position is no news.
  const TableLayout layout = deviceTable_->Layout();
  WriteSettings(config_.Dirs, settings_, CurrentPlacement(this), settingsRead_,
                CanPlaceWindows() ? StoredPosition::Replaced : StoredPosition::Kept, &layout);
  event->accept();
  emit Closed();
}

void MainWindow::ApplySettings(const Settings& settings) {
  settings_ = settings;
  deviceTable_->UseSettings(settings_);
  deviceTable_->UpdateColumns();
  arrivalNotices_->SetEnabled(settings_.notify);
  KeepHistory();
}

void MainWindow::SetHistoryFile(const std::string& path) {
  history_ = std::make_unique<HistoryKeeper>(engine_.Registry(), path);
}

void MainWindow::KeepHistory() {
  if (history_ != nullptr) {
    history_->Keep(settings_.keepHistory);
  }
}

std::string MainWindow::HistoryFileInUse() const {
  return history_ != nullptr && history_->Keeping() ? history_->Path() : std::string();
}

void MainWindow::ShowHistory(const QModelIndex& index) {
  if (!index.isValid()) {
    return;
  }
  const DeviceRecord& device =
      deviceTable_->Model()->Record(deviceTable_->Proxy()->mapToSource(index).row());
  auto* dialog = new HistoryDialog(this, device, HistoryFileInUse());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
}

void MainWindow::DetectNow() {
  detectionTimer_->stop();
  engine_.SetSilentDevices(settings_.keepSilent ? SilentDevices::Keep : SilentDevices::Drop);
  arrivalNotices_->DetectionStarting();
  engine_.Detect();
  detectionTimer_->start();
}

void MainWindow::DetectShortcut() {
  DetectNow();
  ShowStatusNote(statusBar_, "Searching for devices (asked at " +
                                 QTime::currentTime().toString("HH:mm:ss") + ")");
}

void MainWindow::RescanInterfaces() {
  engine_.RescanTargets();
  arrivalNotices_->HushNextDetection();
  const std::size_t targets = engine_.Targets().Count();
  ShowStatusNote(statusBar_, "Network interfaces rescanned: " + QString::number(targets) +
                                 (targets == 1 ? " broadcast address" : " broadcast addresses"));
}

void MainWindow::OpenSelectedByAddress() {
  OpenSelectedByIP(deviceView_);
}

void MainWindow::OpenSelectedByHostName() {
  OpenSelectedByHostname(deviceView_, engine_.Registry());
}

void MainWindow::CopySelectedAddresses() {
  CopySelectedIPs(deviceView_);
}

void MainWindow::Quit() {
  close();
}

void MainWindow::ClearFilterOrQuit() {
  if (!filterField_->text().isEmpty()) {
    filterField_->clear();
    return;
  }
  close();
}

void MainWindow::ShowSettings() {
  if (settingsDialog_ != nullptr) {
    settingsDialog_->show();
    settingsDialog_->raise();
    settingsDialog_->activateWindow();
  }
}

void MainWindow::ShowAbout() {
  if (aboutDialog_ != nullptr) {
    aboutDialog_->show();
    aboutDialog_->raise();
    aboutDialog_->activateWindow();
  }
}

void MainWindow::OpenChangelog() {
  OpenWebAddress(ChangelogURL());
}

void MainWindow::ToggleConsole() {
  if (debugUnlockCount_ > DebugUnlockLimit) {
    if (console_ != nullptr) {
      console_->ShowConsole();
    }
    return;
  }
  ++debugUnlockCount_;
}

void MainWindow::SelectAllDevices() {
  SelectAllRows(deviceView_);
}

void MainWindow::FocusFilter() {
  filterField_->setFocus(Qt::ShortcutFocusReason);
  filterField_->selectAll();
}

void MainWindow::ToggleFeederDiscovery() {
  engine_.ToggleFeeders();
  // The menu item shows the switch, however it was flipped.
  findChild<QAction*>("feederAction")->setChecked(engine_.FeedersEnabled());
}

void MainWindow::SaveList() {
  const std::string folder =
      SaveShownList(this, *deviceView_->model(), kIpColumn, engine_.Registry(),
                    {settings_.saveFolder, settings_.keepSilent, QDate::currentDate()});
  if (!folder.empty()) {
    settings_.saveFolder = folder;
  }
}

void MainWindow::ForgetSilentDevices() {
  engine_.Registry().ForgetSilent();
  // Gone from the table at once, not with the next refresh.
  deviceTable_->Refresh();
}

void MainWindow::CheckForUpdateShortcut() {
  CheckForUpdate();
}

void MainWindow::CheckForUpdate() {
  const std::string version = ProgramVersionInfo().ProgramVersion;
  if (version.empty()) {
    return;
  }
  // The request may wait for the network until its deadline: it runs on a detached worker,
  // so that closing the window never waits for it. The worker holds only the hand-off and
  // copies, and gives its answer to this thread while the window is known to exist.
  try {
    std::thread([handOff = updateHandOff_, version, url = UpdateURL(),
                 agent = UpdateUserAgent(version, debugUnlockCount_)] {
      UpdateAnswer answer = FetchUpdateAnswer(url, agent);
      std::lock_guard lock(handOff->mutex);
      if (MainWindow* window = handOff->window; window != nullptr) {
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

void MainWindow::ApplyUpdateResult(const UpdateCheckResult& result) {
  if (!result.Ran) {
    return;
  }
  downloadUrl_ = result.DownloadURL;
  updateBadge_->setVisible(result.BadgeVisible);
  if (!result.Failure.empty()) {
    ShowStatusNote(statusBar_, "Update check failed: " + ShownText(result.Failure));
  } else if (result.BadgeVisible) {
    ShowStatusNote(statusBar_, "New version available: " + ShownText(result.Version));
  } else {
    ShowStatusNote(statusBar_, "No new version found");
  }
}

void MainWindow::MoveToScreenCorner() {
  if (!CanPlaceWindows()) {
    ShowStatusNote(statusBar_, "The desktop places this window; it cannot be moved from here");
    return;
  }
  QApplication::beep();
  move(50, 50);
}

void MainWindow::OnDetectionTimer() {
  DetectNow();
}

void MainWindow::OnStartupTimer() {
  // Once. The check goes on in the background; the interfaces file is read now, whether or
  // not the service has answered yet.
  startupTimer_->stop();
  if (settings_.checkForUpdate) {
    CheckForUpdate();
  }
  ReadInterfacesFile(JoinPath(config_.Dirs.ConfigDir, std::string(kInterfacesFileName)),
                     engine_.Targets());
}

void MainWindow::OnRefreshTimer() {
  // Replies lost since the last PINGs are asked for again within this second.
  engine_.RecoverLost();
  if (const std::optional<std::uint64_t> lost = engine_.TakeLossNotice()) {
    ShowStatusNote(statusBar_, QString::fromStdString(LostRepliesText(*lost)));
  }
  if (history_ != nullptr) {
    if (const std::string line = history_->TakeError(); !line.empty()) {
      LogEvent(LogLevel::Error, "history", line);
      ShowStatusNote(statusBar_, ShownText(line));
    }
  }
}

}  // namespace lanspotter
