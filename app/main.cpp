#include <QApplication>
#include <string>
#include <vector>

#include "app/app_windows.h"
#include "app/start_options.h"
#include "config/config_dir.h"
#include "discovery/protocol.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("LanSpotter");
  QApplication::setWindowIcon(QIcon(":/lanspotter.png"));

  // Qt has taken its own arguments out; the rest are ours, after the program's name.
  std::vector<std::string> arguments;
  const QStringList all = QApplication::arguments();
  for (qsizetype i = 1; i < all.size(); ++i) {
    arguments.push_back(all[i].toStdString());
  }

  lanspotter::WindowConfig config;
  config.Dirs = lanspotter::ConfigDirectories();
  config.Port = lanspotter::ReceiverPort;
  config.Options = lanspotter::ParseStartOptions(arguments);

  lanspotter::AppWindows windows(config);
  QObject::connect(windows.Form1.get(), &lanspotter::TForm1::Closed, &app, &QApplication::quit);
  windows.Form1->show();
  return QApplication::exec();
}
