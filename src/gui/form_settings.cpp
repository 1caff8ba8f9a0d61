#include "gui/form_settings.h"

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

#include "config/options.h"
#include "gui/device_table.h"
#include "gui/dialog_button.h"
#include "gui/dialog_frame.h"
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

TForm_Settings::TForm_Settings(QWidget* mainWindow, QTreeWidget* table, QStatusBar* statusBar,
                               ConfigDirs dirs)
    : QDialog(mainWindow, kDialogWindowFlags),
      table_(table),
      statusBar_(statusBar),
      dirs_(std::move(dirs)) {
  setObjectName("Form_Settings");
  setWindowTitle("LanSpotter: Settings");
  const int gap = DesignPixels(10);

  QGroupBox* config = Group("GbConfig", "Configuration folder", this);
  LbPath = new QLabel("{ConfigPath}", config);
  LbPath->setObjectName("LbPath");
  LbPath->setWordWrap(true);
  LbPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QPushButton* open = DialogButton("BtOpen", "Open folder", config);
  QPushButton* copy = DialogButton("BtCopy", "Copy", config);
  connect(open, &QPushButton::clicked, this, &TForm_Settings::BtOpenClick);
  connect(copy, &QPushButton::clicked, this, &TForm_Settings::BtCopyClick);
  auto* configButtons = new QHBoxLayout;
  configButtons->addWidget(open);
  configButtons->addWidget(copy);
  configButtons->addStretch(1);
  auto* configLayout = new QVBoxLayout(config);
  configLayout->addWidget(LbPath);
  configLayout->addLayout(configButtons);

  QGroupBox* gui = Group("GbGui", "Window", this);
  CbPos = CheckBox("CbPos", "Remember window position and size", gui);
  CbMove = CheckBox("CbMove", "Make sure the main window is in the visible area on startup", gui);
  CbAutoWidth = CheckBox("CbAutoWidth", "Auto width for table and main window", gui);
  auto* guiLayout = new QVBoxLayout(gui);
  guiLayout->addWidget(CbPos);
  guiLayout->addWidget(CbMove);
  guiLayout->addWidget(CbAutoWidth);

  QGroupBox* tableGroup = Group("GbTable", "Table", this);
  auto* note =
      new QLabel("Please note that the features above are not supported by all our devices (yet).",
                 tableGroup);
  note->setObjectName("Label1");
  note->setWordWrap(true);
  CbTemp = CheckBox("CbTemp", "Show temperature", tableGroup);
  CbUp = CheckBox("CbUp", "Show uptime", tableGroup);
  auto* tableLayout = new QVBoxLayout(tableGroup);
  tableLayout->addWidget(note);
  tableLayout->addWidget(CbTemp);
  tableLayout->addWidget(CbUp);

  // OK, Cancel and Apply in the order of the platform's dialogs.
  auto* buttons = new QDialogButtonBox(
      QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
  buttons->setObjectName("Panel1");
  const struct {
    QDialogButtonBox::StandardButton which;
    const char* name;
  } names[] = {{QDialogButtonBox::Ok, "BtOk"},
               {QDialogButtonBox::Cancel, "BtCancel"},
               {QDialogButtonBox::Apply, "BtApply"}};
  for (const auto& [which, name] : names) {
    QPushButton* button = buttons->button(which);
    button->setObjectName(name);
    button->setMinimumSize(DesignPixels(112), DesignPixels(35));
  }
  connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
          &TForm_Settings::ApplySettings);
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

void TForm_Settings::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CentreOnWindow(this, parentWidget());
  FormShow();
}

void TForm_Settings::FormShow() {
  const QString dir = QString::fromStdString(dirs_.ConfigDir);
  LbPath->setText(dir);
  LbPath->setToolTip(dir);
  CbPos->setChecked(CfgPos);
  CbMove->setChecked(CfgMove);
  CbAutoWidth->setChecked(CfgAutoWidth);
  CbUp->setChecked(CfgColUp);
  CbTemp->setChecked(CfgColTemp);
  // The keyboard starts on the first option, not on the folder's buttons above it.
  CbPos->setFocus(Qt::OtherFocusReason);
}

void TForm_Settings::ApplySettings() {
  CfgPos = CbPos->isChecked();
  CfgMove = CbMove->isChecked();
  CfgAutoWidth = CbAutoWidth->isChecked();
  CfgColUp = CbUp->isChecked();
  CfgColTemp = CbTemp->isChecked();
  BuildColumns(table_);
  SyncTable(table_, statusBar_);
}

void TForm_Settings::BtCopyClick() {
  QGuiApplication::clipboard()->setText(QString::fromStdString(dirs_.ConfigDir));
}

void TForm_Settings::BtOpenClick() {
  const QString dir = QString::fromStdString(dirs_.ConfigDir);
  if (!QDir(dir).exists()) {
    ShowMessage(this,
                "Directory does not exist (yet). It will be created when LanSpotter is closed "
                "the first time");
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(dir));
}

}  // namespace lanspotter
