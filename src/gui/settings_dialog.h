#pragma once

#include <QDialog>

#include "config/config_dir.h"

class QCheckBox;
class QLabel;

namespace lanspotter {

class MainWindow;

// The Settings dialog: where the configuration lives, and the options. Apply and OK change
// the options in memory at once, Cancel and Esc drop what was not applied; the file is written
// when the main window closes.
class SettingsDialog : public QDialog {
  Q_OBJECT

 public:
  SettingsDialog(MainWindow* mainWindow, ConfigDirs dirs);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void LoadOptions();
  void ApplySettings();
  void CopyConfigPath();
  void OpenConfigFolder();

  MainWindow* window_;
  ConfigDirs dirs_;
  QLabel* configPath_ = nullptr;
  QCheckBox* rememberPlacement_ = nullptr;
  QCheckBox* keepVisible_ = nullptr;
  QCheckBox* autoWidth_ = nullptr;
  QCheckBox* checkUpdate_ = nullptr;
  QCheckBox* notify_ = nullptr;
  QCheckBox* showTemperature_ = nullptr;
  QCheckBox* showUptime_ = nullptr;
  QCheckBox* keepSilent_ = nullptr;
  QCheckBox* keepHistory_ = nullptr;
};

}  // namespace lanspotter
