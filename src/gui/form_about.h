#pragma once

#include <QDialog>

class QLabel;

namespace lanspotter {

class ClickableLabel;

// The About dialog. Its texts are filled once, when it is made; Esc closes it.
class TForm_About : public QDialog {
  Q_OBJECT

 public:
  explicit TForm_About(QWidget* mainWindow);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  void LbContactClick();

  QLabel* LbMain = nullptr;
  ClickableLabel* LbContact = nullptr;
};

// The About text with its placeholders "{ProgramVersion}" and "{year}".
QString AboutTemplate();

}  // namespace lanspotter
