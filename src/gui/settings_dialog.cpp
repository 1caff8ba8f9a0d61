#include "gui/settings_dialog.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

#include "gui/device_table.h"
#include "gui/dialog_button.h"
#include "gui/dialog_frame.h"
#include "gui/main_window.h"
#include "gui/message_box.h"
#include "gui/window_placement.h"

namespace lanspotter {

namespace {

QCheckBox* CheckBox(const QString& name, const QString& caption, QWidget* parent) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(name);
  return box;
}

QGroupBox* Group(const QString& name, const QString& caption, QWidget* parent) {
  auto* group = new QGroupBox(caption, parent);
  group->setObjectName(name);
  return group;
}

}  // namespace

SettingsDialog::SettingsDialog(MainWindow* mainWindow, ConfigDirs dirs)
    : QDialog(mainWindow, kDialogWindowFlags), window_(mainWindow), dirs_(std::move(dirs)) {
  setObjectName("settingsDialog");
  setWindowTitle("LanSpotter: Settings");
  const int gap = DesignPixels(10);

  QGroupBox* config = Group("GbConfig", "Configuration folder", this);
  configPath_ = new QLabel("{ConfigPath}", config);
  configPath_->setObjectName("configPathLabel");
  configPath_->setWordWrap(true);
  configPath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QPushButton* open = DialogButton("openButton", "Open folder", config);
  QPushButton* copy = DialogButton("copyButton", "Copy", config);
  connect(open, &QPushButton::clicked, this, &SettingsDialog::OpenConfigFolder);
  connect(copy, &QPushButton::clicked, this, &SettingsDialog::CopyConfigPath);
  auto* configButtons = new QHBoxLayout;
  configButtons->addWidget(open);
  configButtons->addWidget(copy);
  configButtons->addStretch(1);
  auto* configLayout = new QVBoxLayout(config);
  configLayout->addWidget(configPath_);
  configLayout->addLayout(configButtons);

  QGroupBox* gui = Group("GbGui", "Window", this);
  rememberPlacement_ = CheckBox("rememberPlacementBox", "Remember window position and size", gui);
  keepVisible_ = CheckBox("keepVisibleBox",
                          "Make sure the main window is in the visible area on startup", gui);
  autoWidth_ = CheckBox("autoWidthBox", "Auto width for table and main window", gui);
  checkUpdate_ = CheckBox("checkUpdateBox", "Check for a new version at start", gui);
  notify_ = CheckBox("notifyBox", "Notify when a device appears or falls silent", gui);
  auto* guiLayout = new QVBoxLayout(gui);
  guiLayout->addWidget(rememberPlacement_);
  guiLayout->addWidget(keepVisible_);
  guiLayout->addWidget(autoWidth_);
  guiLayout->addWidget(checkUpdate_);
  guiLayout->addWidget(notify_);

  QGroupBox* tableGroup = Group("GbTable", "Table", this);
  auto* note =
      new QLabel("Please note that the features below are not supported by all our devices (yet).",
                 tableGroup);
  note->setObjectName("tableNote");
  note->setWordWrap(true);
  showTemperature_ = CheckBox("showTemperatureBox", "Show temperature", tableGroup);
  showUptime_ = CheckBox("showUptimeBox", "Show uptime", tableGroup);
  keepSilent_ = CheckBox("keepSilentBox", "Keep silent devices in the list", tableGroup);
  // The header's column chooser switches the same settings while the dialog may be open.
  connect(window_->Devices(), &DeviceTable::ColumnsChanged, this, [this] {
    showUptime_->setChecked(window_->CurrentSettings().showUptime);
    showTemperature_->setChecked(window_->CurrentSettings().showTemperature);
  });
  auto* tableLayout = new QVBoxLayout(tableGroup);
  // The note speaks of the device fields below it; keeping silent devices and a history are the
  // program's own.
  tableLayout->addWidget(keepSilent_);
  keepHistory_ = CheckBox("keepHistoryBox", "Keep a history of the devices", tableGroup);
  tableLayout->addWidget(keepHistory_);
  tableLayout->addWidget(note);
  tableLayout->addWidget(showTemperature_);
  tableLayout->addWidget(showUptime_);

  // OK, Cancel and Apply in the order of the platform's dialogs.
  auto* buttons = new QDialogButtonBox(
      QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
  buttons->setObjectName("buttonBar");
  const struct {
    QDialogButtonBox::StandardButton which;
    const char* name;
  } names[] = {{QDialogButtonBox::Ok, "okButton"},
               {QDialogButtonBox::Cancel, "cancelButton"},
               {QDialogButtonBox::Apply, "applyButton"}};
  for (const auto& [which, name] : names) {
    QPushButton* button = buttons->button(which);
    button->setObjectName(name);
    button->setMinimumSize(DesignPixels(112), DesignPixels(35));
  }
  connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
          &SettingsDialog::ApplySettings);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    ApplySettings();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(gap, gap, gap, gap);
  layout->setSpacing(gap);
  layout->addWidget(config);
  layout->addWidget(gui);
  layout->addWidget(tableGroup);
  layout->addStretch(1);
  layout->addWidget(buttons);
  FixDialogSize(this, 1026, 539);
}

void SettingsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CentreOnWindow(this, parentWidget());
  LoadOptions();
}

void SettingsDialog::LoadOptions() {
  const QString dir = QString::fromStdString(dirs_.ConfigDir);
  configPath_->setText(dir);
  configPath_->setToolTip(dir);
  const Settings& settings = window_->CurrentSettings();
  rememberPlacement_->setChecked(settings.rememberPosition);
  keepVisible_->setChecked(settings.keepOnScreen);
  autoWidth_->setChecked(settings.autoWidth);
  checkUpdate_->setChecked(settings.checkForUpdate);
  notify_->setChecked(settings.notify);
  showUptime_->setChecked(settings.showUptime);
  showTemperature_->setChecked(settings.showTemperature);
  keepSilent_->setChecked(settings.keepSilent);
  // Only where the window can keep a history.
  keepHistory_->setVisible(window_->OffersHistory());
  keepHistory_->setChecked(settings.keepHistory);
  // The keyboard starts on the first option, not on the folder's buttons above it.
  rememberPlacement_->setFocus(Qt::OtherFocusReason);
}

void SettingsDialog::ApplySettings() {
  // The boxes are the dialog's copy; the window takes it whole.
  Settings settings = window_->CurrentSettings();
  settings.rememberPosition = rememberPlacement_->isChecked();
  settings.keepOnScreen = keepVisible_->isChecked();
  settings.autoWidth = autoWidth_->isChecked();
  settings.checkForUpdate = checkUpdate_->isChecked();
  settings.notify = notify_->isChecked();
  settings.showUptime = showUptime_->isChecked();
  settings.showTemperature = showTemperature_->isChecked();
  settings.keepSilent = keepSilent_->isChecked();
  if (window_->OffersHistory()) {
    settings.keepHistory = keepHistory_->isChecked();
  }
  window_->ApplySettings(settings);
}

void SettingsDialog::CopyConfigPath() {
  QGuiApplication::clipboard()->setText(QString::fromStdString(dirs_.ConfigDir));
}

void SettingsDialog::OpenConfigFolder() {
  const QString dir = QString::fromStdString(dirs_.ConfigDir);
  if (!QDir(dir).exists()) {
    ShowMessage(this,
                "The folder does not exist yet. It will be created when LanSpotter is closed the "
                "first time.",
                MessageKind::Refusal);
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(dir));
}

}  // namespace lanspotter
