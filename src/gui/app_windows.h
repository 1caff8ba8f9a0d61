#pragma once

#include <memory>

#include "gui/form_main.h"

namespace lanspotter {

class TForm_About;
class TForm_Debug;
class TForm_Settings;

// The program's four windows, created hidden in the order main window, About, Settings,
// console. The three secondary ones belong to the main window.
struct AppWindows {
  explicit AppWindows(const WindowConfig& config);

  std::unique_ptr<TForm1> Form1;
  TForm_About* Form_About = nullptr;
  TForm_Settings* Form_Settings = nullptr;
  TForm_Debug* Form_Debug = nullptr;
};

}  // namespace lanspotter
