#include "gui/about_dialog.h"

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

AboutDialog::AboutDialog(QWidget* mainWindow) : QDialog(mainWindow, kDialogWindowFlags) {
  setObjectName("aboutDialog");
  setWindowTitle("LanSpotter: About");
  const int margin = DesignPixels(10);

  text_ = new QLabel(AboutTemplate(), this);
  text_->setObjectName("aboutText");
  text_->setAlignment(Qt::AlignCenter);
  text_->setWordWrap(true);

  auto* panel = new QWidget(this);
  panel->setObjectName("closeBar");
  contact_ = new ClickableLabel("Contact: {ContactMail}", panel);
  contact_->setObjectName("contactLabel");
  contact_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  contact_->setCursor(Qt::PointingHandCursor);
  contact_->setToolTip("Click to copy");
  connect(contact_, &ClickableLabel::clicked, this, &AboutDialog::CopyContact);
  auto* close = DialogButton("closeButton", "Close", panel);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);

  auto* bar = new QHBoxLayout(panel);
  bar->setContentsMargins(margin, margin, margin, margin);
  bar->addWidget(contact_, 1);
  bar->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(margin, margin, margin, margin);
  body->addWidget(text_);
  layout->addLayout(body, 1);
  layout->addWidget(panel);
  FixDialogSize(this, 627, 311);

  FillPlaceholders();
}

void AboutDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CentreOnWindow(this, parentWidget());
}

void AboutDialog::FillPlaceholders() {
  QString text = text_->text();
  text.replace("{ProgramVersion}", QString::fromStdString(ProgramVersionInfo().ProgramVersion));
  text.replace("{year}", QString::number(LocalTimeNow().tm_year + 1900));
  text_->setText(text);
  QString contact = contact_->text();
  contact.replace("{ContactMail}", QString::fromUtf8(kContactMail.data(), kContactMail.size()));
  contact_->setText(contact);
}

void AboutDialog::CopyContact() {
  QGuiApplication::clipboard()->setText(
      QString::fromUtf8(kContactMail.data(), kContactMail.size()));
}

}  // namespace lanspotter
