#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "diag/build_settings.h"
#include "diag/program_version.h"
#include "gui/settings_dialog.h"
#include "http/loopback_server.h"
#include "support/files.h"
#include "window_fixture.h"

namespace lanspotter::test {
namespace {

// An update service on loopback that counts the checks it is asked for.
class CountingUpdateService {
 public:
  CountingUpdateService()
      : server_("127.0.0.1", [this](httplib::Server& s, const LoopbackServer&) {
          s.Get("/check", [this](const httplib::Request&, httplib::Response& res) {
            ++gets_;
            res.set_content("{\"" + std::string(PlatformName) + "\": {\"version\": \"" +
                                ProgramVersionInfo().ProgramVersion +
                                "\", \"download\": \"https://downloads.example.com/x\"}}",
                            "application/json");
          });
        }) {
    setenv("LANSPOTTER_UPDATE_URL", server_.Url("/check").c_str(), 1);
  }
  ~CountingUpdateService() { unsetenv("LANSPOTTER_UPDATE_URL"); }
  int Gets() const { return gets_; }

 private:
  std::atomic<int> gets_{0};
  LoopbackServer server_;
};

class UpdateAtStart : public WindowTest {
 protected:
  // Lets the start timer run out now rather than after its 5 s.
  void RunStartTimer() {
    auto* timer = Window()->findChild<QTimer*>("startupTimer");
    ASSERT_NE(timer, nullptr);
    timer->start(0);
    ASSERT_TRUE(QTest::qWaitFor([timer] { return !timer->isActive(); }));
  }
};

// [gui] CheckUpdate decides whether the window asks at start; F7 asks in any case.
TEST_F(UpdateAtStart, TheStoredOptionDecidesAndF7AlwaysChecks) {
  const struct {
    std::string settings;
    int atStart;
  } cases[] = {
      {"", 1},
      {"[gui]\nCheckUpdate=1\n", 1},
      {"[gui]\nCheckUpdate=0\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    StartAfresh();
    CountingUpdateService service;
    Start(c.settings);
    RunStartTimer();
    const auto checked = [](int count) {
      return QTest::qWaitFor(
          [count] { return LogEntries("Update").size() == static_cast<std::size_t>(count); });
    };
    ASSERT_TRUE(checked(c.atStart)) << "answers of the check at start";
    Press(Qt::Key_F7);
    ASSERT_TRUE(checked(c.atStart + 1)) << "answers after F7";
    // Every check there was has been answered and logged.
    EXPECT_EQ(service.Gets(), c.atStart + 1);
    windows_.reset();
  }
}

// The two boxes in Settings: shown as stored, clicked, kept by OK, written at close.
TEST_F(UpdateAtStart, SettingsBoxesShowAndStoreTheOptions) {
  Start("[gui]\nNotify=0\n");
  Window()->findChild<QAction*>("settingsAction")->trigger();
  QWidget* dialog = windows_->Settings;
  ASSERT_TRUE(dialog->isVisible());
  const struct {
    const char* box;
    bool shown;
  } cases[] = {{"checkUpdateBox", true}, {"notifyBox", false}};
  for (const auto& c : cases) {
    auto* box = dialog->findChild<QCheckBox*>(c.box);
    ASSERT_NE(box, nullptr) << c.box;
    EXPECT_EQ(box->isChecked(), c.shown) << c.box;
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2));
  }
  QTest::mouseClick(dialog->findChild<QPushButton*>("okButton"), Qt::LeftButton);
  EXPECT_FALSE(Window()->CurrentSettings().checkForUpdate);
  EXPECT_TRUE(Window()->CurrentSettings().notify);
  Window()->close();
  const std::string file = ReadAll(dirs_.ConfigDir + "/lanspotter.ini");
  EXPECT_NE(file.find("CheckUpdate=0\n"), std::string::npos) << file;
  EXPECT_NE(file.find("Notify=1\n"), std::string::npos) << file;
}

}  // namespace
}  // namespace lanspotter::test
