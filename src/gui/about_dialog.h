#pragma once

#include <QDialog>

class QLabel;

namespace lanspotter {

class ClickableLabel;

// The About dialog. Its texts are filled once, when it is made; Esc closes it.
class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget* mainWindow);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FillPlaceholders();
  void CopyContact();

  QLabel* text_ = nullptr;
  ClickableLabel* contact_ = nullptr;
};

// The About text with its placeholders "{ProgramVersion}" and "{year}".
QString AboutTemplate();

}  // namespace lanspotter
