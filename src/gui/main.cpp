#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_dir.h"
#include "diag/program_version.h"
#include "discovery/discovery_engine.h"
#include "fleet/history_keeper.h"
#include "gui/app_windows.h"
#include "gui/single_window.h"
#include "gui/start_options.h"

namespace {

constexpr const char* kUsage =
    "Usage: lanspotter [-EnableFr24 | --EnableFr24] [-DebugMode | --DebugMode]\n"
    "\n"
    "Finds the receivers of the local network by UDP broadcast and lists them live.\n"
    "\n"
    "  EnableFr24   also discover Flightradar24 feeder boxes from the start\n"
    "  DebugMode    the first F2 opens the debug console\n"
    "  --help       show this text\n"
    "  --version    show the program's version\n";

// --help and --version answer on the terminal before any window exists; every other argument
// is the window's business, which ignores what it does not know.
int AnswerOnTerminal(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (argument == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (argument == "--version") {
      std::cout << "lanspotter " << lanspotter::ProgramVersionInfo().ProgramVersion << "\n";
      return 0;
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (const int answered = AnswerOnTerminal(argc, argv); answered >= 0) {
    return answered;
  }
  // Qt would abort with a message about its platform plugin; one plain line says more.
  const std::string noDisplay = lanspotter::MissingDisplayMessage(
      std::vector<std::string>(argv + 1, argv + argc),
      [](const char* name) -> const char* { return std::getenv(name); });
  if (!noDisplay.empty()) {
    std::cerr << noDisplay << "\n";
    return 1;
  }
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
  config.Options = lanspotter::ParseStartOptions(arguments);

  // A second start only brings the running window to the front: nothing else is started.
  lanspotter::SingleWindow single;
  if (single.Claim() == lanspotter::SingleWindow::Start::AlreadyRunning) {
    return 0;
  }

  lanspotter::DiscoveryEngine engine;
  lanspotter::AppWindows windows(engine, config);
  lanspotter::MainWindow* window = windows.Main.get();
  if (lanspotter::HistoryStore::Available()) {
    window->SetHistoryFile(lanspotter::WindowHistoryPath());
  }
  QObject::connect(&single, &lanspotter::SingleWindow::showRequested, window,
                   &lanspotter::MainWindow::BringToFront);
  QObject::connect(window, &lanspotter::MainWindow::Closed, &app, &QApplication::quit);
  int status = 0;
  QObject::connect(window, &lanspotter::MainWindow::StartFailed, window, [window, &status] {
    status = 1;
    // After the start's own event, not inside it.
    QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
  });
  window->show();
  const int loop = QApplication::exec();
  return status != 0 ? status : loop;
}
