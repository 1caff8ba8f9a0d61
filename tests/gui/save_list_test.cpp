#include <sys/stat.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/device_output.h"
#include "gui/device_list_file.h"
#include "gui/file_dialog.h"
#include "gui/save_list.h"
#include "support/files.h"
#include "window_fixture.h"

namespace lanspotter::test {
namespace {

// Devices whose texts try to break out of their cells: separators, quotes, line breaks,
// formulas, terminal controls, markup and bytes that are no UTF-8.
std::vector<DeviceRecord> HostileDevices() {
  return {
      Device("10.77.0.21", "RX-300", "rx-roof"),
      Device("10.77.0.3", "=HYPERLINK(\"http://x\")", "a,b\r\nc", "\"quoted\"", "@sum"),
      Device("10.77.0.100", "\x1b]0;title\x07", std::string("nul\0byte\xff", 9), "<b>1</b>", "+41",
             "-1d", "-3.5"),
  };
}

// The fields of a CSV text as a spreadsheet reads them: quoted fields may hold separators,
// doubled quotes and line breaks; lines end with CR LF.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field.push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field.push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
      ++i;
    } else {
      field.push_back(c);
    }
  }
  rows.pop_back();  // after the last line end
  return rows;
}

std::vector<std::string> JsonAddresses(const std::string& text) {
  std::vector<std::string> addresses;
  for (const auto& device : nlohmann::json::parse(text)) {
    addresses.push_back(device.at("IPAddress").get<std::string>());
  }
  return addresses;
}

class DeviceListFile : public GuiTest {
 protected:
  TempDir dir_{"save-list"};
};

// The file holds exactly what the scanner prints for the same devices, in the order given.
TEST_F(DeviceListFile, WritesTheScannersFormsInTheOrderGiven) {
  const std::vector<DeviceRecord> devices = HostileDevices();
  const struct {
    const char* name;
    ListFormat format;
    std::string expected;
  } cases[] = {
      {"list.csv", ListFormat::Csv, cli::FormatCsv(devices)},
      {"list.json", ListFormat::Json, cli::FormatJson(devices)},
  };
  for (const auto& c : cases) {
    std::string error;
    ASSERT_TRUE(SaveDeviceList(dir_ / c.name, devices, c.format, error)) << error;
    EXPECT_EQ(ReadAll(dir_ / c.name), c.expected) << c.name;
  }

  const auto rows = ParseCsv(ReadAll(dir_ / "list.csv"));
  ASSERT_EQ(rows.size(), 4u);
  for (const auto& row : rows) {
    EXPECT_EQ(row.size(), 8u) << "no text spills into another cell";
  }
  EXPECT_EQ(rows[0][1], "Device Type");
  EXPECT_EQ(rows[1][2], "10.77.0.21");
  EXPECT_EQ(rows[2][2], "10.77.0.3");
  EXPECT_EQ(rows[3][2], "10.77.0.100");
  EXPECT_EQ(rows[2][1], "'=HYPERLINK(\"http://x\")") << "a formula stays text";
  EXPECT_EQ(rows[2][3], "a,b\r\nc");
  EXPECT_EQ(rows[2][5], "'@sum");
  EXPECT_EQ(rows[3][6], "'-1d");
  EXPECT_EQ(rows[3][7], "-3.5") << "a number stays a number";
  EXPECT_EQ(ReadAll(dir_ / "list.csv").find('\x1b'), std::string::npos);

  const auto json = nlohmann::json::parse(ReadAll(dir_ / "list.json"));
  EXPECT_EQ(JsonAddresses(ReadAll(dir_ / "list.json")),
            (std::vector<std::string>{"10.77.0.21", "10.77.0.3", "10.77.0.100"}));
  EXPECT_EQ(json[1]["Hostname"], "a,b\r\nc");
  EXPECT_EQ(json[1]["SoftwareVersion"], "\"quoted\"");
  EXPECT_EQ(json[2]["DeviceType"], "\x1b]0;title\x07") << "JSON keeps the text in its escapes";
  EXPECT_EQ(ReadAll(dir_ / "list.json").find('\x1b'), std::string::npos);
}

// The mark Excel needs comes before the CSV text and nowhere else; a Silent field is written
// only when asked for, last in each CSV line and in each JSON object.
TEST_F(DeviceListFile, TheExcelMarkAndTheSilentFieldAreWrittenOnlyWhenAsked) {
  std::vector<DeviceRecord> devices = HostileDevices();
  devices[1].Silent = true;
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    ListFormat format;
    ListFileOptions options;
    std::string expected;
  } cases[] = {
      {ListFormat::Csv, {true, SilentField::Omitted}, bom + FormatCsv(devices)},
      {ListFormat::Json, {true, SilentField::Omitted}, FormatJson(devices)},
      {ListFormat::Csv, {false, SilentField::Written}, FormatCsv(devices, SilentField::Written)},
  };
  for (const auto& c : cases) {
    std::string error;
    ASSERT_TRUE(SaveDeviceList(dir_ / "list", devices, c.format, error, c.options)) << error;
    EXPECT_EQ(ReadAll(dir_ / "list"), c.expected);
  }

  const auto rows = ParseCsv(FormatCsv(devices, SilentField::Written));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].back(), "Silent");
  EXPECT_EQ(rows[1].back(), "no");
  EXPECT_EQ(rows[2].back(), "yes");
  EXPECT_EQ(rows[2][3], "a,b\r\nc") << "the quoted line break does not move the field";
  for (const auto& row : rows) {
    EXPECT_EQ(row.size(), 9u);
  }
  const auto json = nlohmann::json::parse(FormatJson(devices, SilentField::Written));
  EXPECT_EQ(json[1]["Silent"], true);
  EXPECT_EQ(json[2]["Silent"], false);
  EXPECT_FALSE(nlohmann::json::parse(FormatJson(devices))[1].contains("Silent"));
}

TEST_F(DeviceListFile, AnExistingFileIsReplacedWhole) {
  WriteAll(dir_ / "list.csv", std::string(100000, 'x') + "\n");
  const std::vector<DeviceRecord> devices{Device("10.77.0.21", "RX-300", "rx-roof")};
  std::string error;
  ASSERT_TRUE(SaveDeviceList(dir_ / "list.csv", devices, ListFormat::Csv, error)) << error;
  EXPECT_EQ(ReadAll(dir_ / "list.csv"), FormatCsv(devices));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "list.csv.tmp"));
}

// Where nothing can be written, the call says which file and why, and what was there stays.
TEST_F(DeviceListFile, AFailureNamesTheFileAndLeavesTheOldOneAsItWas) {
  const std::string old = "Last Seen,old list\r\n";
  WriteAll(dir_ / "kept.csv", old);
  // The temporary file's place is taken: the new list cannot be written beside the old one.
  std::filesystem::create_directory(dir_ / "kept.csv.tmp");
  std::filesystem::create_directory(dir_ / "folder.csv");
  WriteAll(dir_ / "file", "a file, not a folder");
  const struct {
    std::filesystem::path path;
    std::string reason;
  } cases[] = {
      {dir_ / "kept.csv", ": File exists"},
      {dir_ / "folder.csv", ": not a regular file"},
      {dir_ / "file" / "list.csv", ": Not a directory"},
      {dir_ / "missing" / "list.csv", ": No such file or directory"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(SaveDeviceList(c.path, HostileDevices(), ListFormat::Csv, error)) << c.path;
    EXPECT_EQ(error, "The list could not be saved to " + c.path.string() + c.reason);
  }
  EXPECT_EQ(ReadAll(dir_ / "kept.csv"), old);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "folder.csv"));
}

TEST_F(DeviceListFile, TheSuffixChoosesTheForm) {
  const struct {
    const char* name;
    std::optional<ListFormat> format;
  } cases[] = {
      {"/tmp/a.csv", ListFormat::Csv},   {"/tmp/a.CSV", ListFormat::Csv},
      {"/tmp/a.json", ListFormat::Json}, {"/tmp/a.Json", ListFormat::Json},
      {"/tmp/a.txt", std::nullopt},      {"/tmp/a", std::nullopt},
      {"/tmp/a.csv.bak", std::nullopt},  {".csv", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ListFormatForName(c.name), c.format) << c.name;
  }
}

// The rows' order is the model's, whatever model the view has.
TEST_F(DeviceListFile, DevicesComeInTheModelsRowOrder) {
  const std::vector<DeviceRecord> devices = HostileDevices();
  QStandardItemModel model(0, 2);
  for (const char* address : {"10.77.0.100", "10.77.0.9", "10.77.0.21"}) {
    model.appendRow({new QStandardItem("x"), new QStandardItem(address)});
  }
  std::vector<std::string> order;
  for (const DeviceRecord& device : DevicesInRowOrder(model, 1, devices)) {
    order.push_back(device.IPAddress);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"10.77.0.100", "10.77.0.21"}))
      << "a row whose device has gone is left out";
}

// Runs `step` on the modal window of type T once it is up, while its event loop runs; the
// watch ends with the returned timer.
template <typename T>
std::unique_ptr<QTimer> WhenModal(std::function<void(T*)> step) {
  auto poll = std::make_unique<QTimer>();
  poll->setInterval(10);
  QObject::connect(poll.get(), &QTimer::timeout, [timer = poll.get(), step] {
    if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      step(modal);
    }
  });
  poll->start();
  return poll;
}

// The whole window, as the user saves the list.
class SaveListWindow : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    StartWithDevices(HostileDevices());
    ASSERT_EQ(Window()->DeviceTableView()->model()->rowCount(), 3);
  }
  void TearDown() override {
    SetSaveFileNameHandler({});
    WindowTest::TearDown();
  }
  void PressCtrlS() { Press(Qt::Key_S, Qt::ControlModifier); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  TempDir dir_{"save-window"};
  MessageCatcher messages_;
};

TEST_F(SaveListWindow, CtrlSWritesTheRowsInTheTablesOrder) {
  // Sorted by address: the table's order is neither the registry's nor the text's.
  ClickHeader(Window()->DeviceTableView(), 1);
  const std::vector<std::string> shown{"10.77.0.3", "10.77.0.21", "10.77.0.100"};
  const struct {
    const char* name;
    std::function<std::vector<std::string>(const std::string&)> addresses;
  } cases[] = {
      {"devices.json", JsonAddresses},
      {"devices.csv",
       [](const std::string& text) {
         std::vector<std::string> addresses;
         const auto rows = ParseCsv(text);
         for (std::size_t i = 1; i < rows.size(); ++i) {
           addresses.push_back(rows[i].at(2));
         }
         return addresses;
       }},
  };
  for (const auto& c : cases) {
    const std::string path = Path(c.name);
    SetSaveFileNameHandler(
        [path](const SaveFileQuestion&) { return SaveFileAnswer{QString::fromStdString(path)}; });
    PressCtrlS();
    EXPECT_EQ(c.addresses(ReadAll(path)), shown) << c.name;
  }
  EXPECT_TRUE(messages_.Texts().isEmpty());
}

TEST_F(SaveListWindow, AFailureOrAnUnknownSuffixIsToldAndNothingIsWritten) {
  std::filesystem::create_directory(dir_ / "folder.csv");
  const struct {
    std::string path;
    QString message;
    MessageKind kind;  // a warning for a name refused, an error for a failed write
  } cases[] = {
      {Path("list.txt"), "Please choose a name ending in .csv or .json; nothing was saved.",
       MessageKind::Refusal},
      {Path("folder.csv"),
       QString::fromStdString("The list could not be saved to " + Path("folder.csv") +
                              ": not a regular file"),
       MessageKind::Error},
  };
  for (const auto& c : cases) {
    const std::size_t before = messages_.Texts().size();
    SetSaveFileNameHandler(
        [c](const SaveFileQuestion&) { return SaveFileAnswer{QString::fromStdString(c.path)}; });
    PressCtrlS();
    ASSERT_EQ(messages_.Texts().size(), before + 1) << c.path;
    EXPECT_EQ(messages_.Texts().back(), c.message);
    EXPECT_EQ(messages_.Kinds().back(), c.kind);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "list.txt"));
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "folder.csv"));
}

// The dialog suggests today's name in the folder used last, remembered across starts; the
// "CSV for Excel" choice writes the mark; with silent devices kept, the list tells which are.
TEST_F(SaveListWindow, SuggestsTodaysNameInTheFolderUsedLastAndWritesWhatWasChosen) {
  const QString today = QDate::currentDate().toString(Qt::ISODate);
  std::vector<SaveFileQuestion> questions;
  const auto answerWith = [&](std::string path, int filter) {
    SetSaveFileNameHandler([&questions, path, filter](const SaveFileQuestion& question) {
      questions.push_back(question);
      return SaveFileAnswer{QString::fromStdString(path), filter};
    });
  };
  std::filesystem::create_directory(dir_ / "lists");
  answerWith(Path("lists/for-excel.csv"), 1);
  PressCtrlS();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].suggestedPath,
            QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                .filePath("lanspotter-" + today + ".csv"))
      << "no folder used yet";
  EXPECT_EQ(
      questions[0].filters,
      QStringList({"CSV (*.csv)", "CSV for Excel (UTF-8 with BOM) (*.csv)", "JSON (*.json)"}));
  const std::string excel = ReadAll(dir_ / "lists" / "for-excel.csv");
  EXPECT_EQ(excel.rfind("\xEF\xBB\xBFLast Seen,", 0), 0u) << excel.substr(0, 20);
  EXPECT_EQ(ParseCsv(excel.substr(3)).front().back(), "Temperature") << "no Silent field";

  answerWith({}, 0);
  PressCtrlS();
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[1].suggestedPath,
            QString::fromStdString((dir_ / "lists").string()) + "/lanspotter-" + today + ".csv");

  // The next start opens where the last list went, and keeps silent devices.
  Window()->close();
  const std::string stored = ReadAll(std::filesystem::path(dirs_.ConfigDir) / "lanspotter.ini");
  EXPECT_NE(stored.find("SaveFolder=" + (dir_ / "lists").string() + "\n"), std::string::npos)
      << stored;
  windows_.reset();
  std::string keepSilent = stored;
  keepSilent.insert(keepSilent.find("[table]\n") + 8, "KeepSilent=1\n");
  Start(keepSilent);
  for (const DeviceRecord& device : HostileDevices()) {
    Registry().MergeReceiver(device);
  }
  Window()->Devices()->Refresh();
  answerWith(Path("lists/plain.csv"), 0);
  PressCtrlS();
  ASSERT_EQ(questions.size(), 3u);
  EXPECT_EQ(questions[2].suggestedPath, questions[1].suggestedPath);
  const auto rows = ParseCsv(ReadAll(dir_ / "lists" / "plain.csv"));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].back(), "Silent");
  EXPECT_EQ(rows[1].back(), "no");
}

TEST_F(SaveListWindow, CancellingTheDialogWritesNothing) {
  SetSaveFileNameHandler([](const SaveFileQuestion&) { return SaveFileAnswer{}; });
  PressCtrlS();
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
  EXPECT_TRUE(messages_.Texts().isEmpty());
}

// Through the real file dialog: a typed name without a suffix gets ".csv"; an existing file
// is replaced only after the dialog's own question is answered Yes.
TEST_F(SaveListWindow, TheFileDialogAddsTheSuffixAndAsksBeforeReplacing) {
  const std::string old = "old content\n";
  WriteAll(dir_ / "kept.csv", old);
  const struct {
    std::string typed;
    bool replaceAnswer;  // to the dialog's question, where it asks
    std::string written;
  } cases[] = {
      {"fresh", false, Path("fresh.csv")},
      {"kept.csv", false, ""},
      {"kept.csv", true, Path("kept.csv")},
  };
  for (const auto& c : cases) {
    bool asked = false;
    std::unique_ptr<QTimer> question;
    const auto dialogWatch = WhenModal<QFileDialog>([&](QFileDialog* dialog) {
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      dialog->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
      // The user goes to the folder, then types the name.
      dialog->setDirectory(QString::fromStdString(dir_.Path().string()));
      name->setFocus();
      QTest::keyClicks(name, QString::fromStdString(c.typed));
      question = WhenModal<QMessageBox>([&](QMessageBox* box) {
        asked = true;
        QTest::mouseClick(box->button(c.replaceAnswer ? QMessageBox::Yes : QMessageBox::No),
                          Qt::LeftButton);
      });
      QTest::keyClick(name, Qt::Key_Return);
      if (dialog->isVisible()) {
        QTest::keyClick(dialog, Qt::Key_Escape);
      }
    });
    PressCtrlS();
    EXPECT_EQ(asked, c.typed == "kept.csv") << c.typed;
    if (c.written.empty()) {
      EXPECT_EQ(ReadAll(dir_ / "kept.csv"), old) << "answered No";
    } else {
      EXPECT_EQ(ParseCsv(ReadAll(c.written)).size(), 4u) << c.written;
    }
  }
  EXPECT_EQ(messages_.Texts(), QStringList());
}

}  // namespace
}  // namespace lanspotter::test
