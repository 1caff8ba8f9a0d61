#pragma once

#include <QDialog>

#include "config/config_dir.h"

class QCheckBox;
class QLabel;
class QStatusBar;
class QTreeWidget;

namespace lanspotter {

// The Settings dialog: where the configuration lives, and the five options. Apply and OK change
// the options in memory at once, Cancel and Esc drop what was not applied; the file is written
// when the main window closes.
class TForm_Settings : public QDialog {
  Q_OBJECT

 public:
  TForm_Settings(QWidget* mainWindow, QTreeWidget* table, QStatusBar* statusBar, ConfigDirs dirs);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void ApplySettings();
  void BtCopyClick();
  void BtOpenClick();

  QTreeWidget* table_;
  QStatusBar* statusBar_;
  ConfigDirs dirs_;
  QLabel* LbPath = nullptr;
  QCheckBox* CbPos = nullptr;
  QCheckBox* CbMove = nullptr;
  QCheckBox* CbAutoWidth = nullptr;
  QCheckBox* CbTemp = nullptr;
  QCheckBox* CbUp = nullptr;
};

}  // namespace lanspotter
