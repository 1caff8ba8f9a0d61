#include "gui/form_about.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "diag/build_settings.h"
#include "diag/local_time.h"
#include "diag/program_version.h"
#include "gui/clickable_label.h"
#include "gui/dialog_button.h"
#include "gui/dialog_frame.h"
#include "gui/window_placement.h"

namespace lanspotter {

QString AboutTemplate() {
  return "LanSpotter {ProgramVersion}\n"
         "\n"
         "Copyright \u00a9 {year} the makers of LanSpotter. All rights reserved.\n"
         "\n"
         "Free of charge for commercial and non-commercial use.\n"
         "It comes without any warranty.";
}

TForm_About::TForm_About(QWidget* mainWindow) : QDialog(mainWindow, kDialogWindowFlags) {
  setObjectName("Form_About");
  setWindowTitle("LanSpotter: About");
  const int margin = DesignPixels(10);

  LbMain = new QLabel(AboutTemplate(), this);
  LbMain->setObjectName("LbMain");
  LbMain->setAlignment(Qt::AlignCenter);
  LbMain->setWordWrap(true);

  auto* panel = new QWidget(this);
  panel->setObjectName("Panel1");
  LbContact = new ClickableLabel("Contact: {ContactMail}", panel);
  LbContact->setObjectName("LbContact");
  LbContact->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  LbContact->setCursor(Qt::PointingHandCursor);
  LbContact->setToolTip("Click to copy");
  connect(LbContact, &ClickableLabel::clicked, this, &TForm_About::LbContactClick);
  auto* close = DialogButton("BtClose", "Close", panel);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);

  auto* bar = new QHBoxLayout(panel);
  bar->setContentsMargins(margin, margin, margin, margin);
  bar->addWidget(LbContact, 1);
  bar->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(margin, margin, margin, margin);
  body->addWidget(LbMain);
  layout->addLayout(body, 1);
  layout->addWidget(panel);
  FixDialogSize(this, 627, 311);

  FormCreate();
}

void TForm_About::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CentreOnWindow(this, parentWidget());
}

void TForm_About::FormCreate() {
  QString text = LbMain->text();
  text.replace("{ProgramVersion}", QString::fromStdString(ProgramVersionInfo().ProgramVersion));
  text.replace("{year}", QString::number(LocalTimeNow().tm_year + 1900));
  LbMain->setText(text);
  QString contact = LbContact->text();
  contact.replace("{ContactMail}", QString::fromUtf8(kContactMail.data(), kContactMail.size()));
  LbContact->setText(contact);
}

void TForm_About::LbContactClick() {
  QGuiApplication::clipboard()->setText(
      QString::fromUtf8(kContactMail.data(), kContactMail.size()));
}

}  // namespace lanspotter
