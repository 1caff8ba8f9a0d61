#include "gui/app_windows.h"

#include "gui/form_about.h"
#include "gui/form_debug.h"
#include "gui/form_settings.h"

namespace lanspotter {

AppWindows::AppWindows(const WindowConfig& config)
    : Form1(std::make_unique<TForm1>(config)),
      Form_About(new TForm_About(Form1.get())),
      Form_Settings(
          new TForm_Settings(Form1.get(), Form1->ListView(), Form1->StatusBar(), config.Dirs)),
      Form_Debug(new TForm_Debug(Form1.get())) {
  Form1->SetDialogs(Form_About, Form_Settings, Form_Debug);
}

}  // namespace lanspotter
