#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fleet/history_store.h"
#include "support/files.h"

namespace lanspotter::test {
namespace {

constexpr std::int64_t kT0 = 1'780'000'000;
constexpr std::int64_t kDay = 86'400;

FleetEvent Event(FleetEventKind kind, std::string ip, std::int64_t time, std::string mac = "") {
  FleetEvent e;
  e.kind = kind;
  e.timeUtc = time;
  e.ip = std::move(ip);
  e.mac = std::move(mac);
  e.hostname = "rx-roof";
  e.deviceType = "RX-300";
  return e;
}

std::unique_ptr<HistoryStore> Writer(const std::filesystem::path& path, int keepDays = 90) {
  std::string error;
  auto store = HistoryStore::OpenForWriting(path.string(), keepDays, error);
  EXPECT_NE(store, nullptr) << error;
  return store;
}

std::vector<FleetEvent> ReadBack(const std::filesystem::path& path, HistoryQuery query = {}) {
  std::string error;
  auto store = HistoryStore::OpenForReading(path.string(), error);
  if (store == nullptr) {
    ADD_FAILURE() << error;
    return {};
  }
  auto events = store->Events(query, error);
  EXPECT_TRUE(events) << error;
  return events.value_or(std::vector<FleetEvent>{});
}

std::vector<std::string> Lines(const std::vector<FleetEvent>& events) {
  std::vector<std::string> lines;
  for (const FleetEvent& e : events) {
    lines.push_back(std::string(EventName(e.kind)) + " " + e.ip + " @" +
                    std::to_string(e.timeUtc - kT0));
  }
  return lines;
}

// A second connection of the test's own, as another program would hold one.
struct Connection {
  explicit Connection(const std::filesystem::path& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  }
  ~Connection() { sqlite3_close(db); }
  int Exec(const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  std::string Text(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    std::string text;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
      text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    }
    sqlite3_finalize(s);
    return text;
  }
  sqlite3* db = nullptr;
};

TEST(HistoryStore, KeepsEventsAndDevicesAcrossAReopen) {
  TempDir dir("history");
  const auto path = dir / "history.db";
  FleetEvent changed = Event(FleetEventKind::Changed, "10.0.0.1", kT0 + 20, "00:1a:2b:3c:4d:5e");
  // Bytes as the device sent them, not all of them UTF-8.
  changed.changed = {{"hostname", "rx-roof", "rx-\xff\x01mast"}, {"software_version", "1", "2"}};
  FleetEvent silent = Event(FleetEventKind::Silent, "10.0.0.2", kT0 + 30);
  silent.silentFor = 22;
  FleetEvent moved = Event(FleetEventKind::Moved, "10.0.0.9", kT0 + 40, "00:1a:2b:3c:4d:5e");
  moved.from = "10.0.0.1";
  {
    auto store = Writer(path);
    ASSERT_NE(store, nullptr);
    std::string error;
    ASSERT_TRUE(store->Write(
        {{"10.0.0.1", "00:1a:2b:3c:4d:5e", "rx-roof", "RX-300", kT0},
         {"10.0.0.2", "", "b", "RX-300", kT0 + 8}},
        {Event(FleetEventKind::Appeared, "10.0.0.1", kT0, "00:1a:2b:3c:4d:5e"), changed}, kT0 + 20,
        error))
        << error;
    ASSERT_TRUE(store->Write({{"10.0.0.9", "00:1a:2b:3c:4d:5e", "rx-roof", "RX-300", kT0 + 40}},
                             {moved, silent}, kT0 + 40, error))
        << error;
  }
  Connection other(path);
  EXPECT_EQ(other.Text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(other.Text("PRAGMA user_version"), std::to_string(kHistorySchemaVersion));

  const std::vector<FleetEvent> events = ReadBack(path);
  EXPECT_EQ(Lines(events), (std::vector<std::string>{"appeared 10.0.0.1 @0", "changed 10.0.0.1 @20",
                                                     "silent 10.0.0.2 @30", "moved 10.0.0.9 @40"}));
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1], changed);
  EXPECT_EQ(events[2], silent);
  EXPECT_EQ(events[3], moved);

  std::string error;
  auto reader = HistoryStore::OpenForReading(path.string(), error);
  ASSERT_NE(reader, nullptr) << error;
  const auto devices = reader->Devices(error);
  ASSERT_TRUE(devices) << error;
  // The moved device is one device, under its MAC, at its new address.
  ASSERT_EQ(devices->size(), 2u);
  EXPECT_EQ((*devices)[0].ip, "10.0.0.9");
  EXPECT_EQ((*devices)[0].firstSeen, kT0);
  EXPECT_EQ((*devices)[0].lastSeen, kT0 + 40);
  EXPECT_EQ((*devices)[1].ip, "10.0.0.2");
  EXPECT_EQ((*devices)[1].firstSeen, kT0 + 8);
  EXPECT_EQ((*devices)[1].lastSeen, kT0 + 8);
}

TEST(HistoryStore, ReadsSinceATimeAndOfOneDevice) {
  TempDir dir("history");
  const auto path = dir / "history.db";
  {
    auto store = Writer(path);
    ASSERT_NE(store, nullptr);
    std::string error;
    FleetEvent moved = Event(FleetEventKind::Moved, "10.0.0.9", kT0 + 300, "00:1a:2b:3c:4d:5e");
    moved.from = "10.0.0.1";
    // Written out of time order, as a held appearance is told late.
    ASSERT_TRUE(store->Write({},
                             {Event(FleetEventKind::Appeared, "10.0.0.2", kT0 + 100),
                              Event(FleetEventKind::Appeared, "10.0.0.1", kT0, "00:1a:2b:3c:4d:5e"),
                              moved, Event(FleetEventKind::Silent, "10.0.0.2", kT0 + 400)},
                             kT0 + 400, error))
        << error;
  }
  struct Case {
    HistoryQuery query;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {{},
       {"appeared 10.0.0.1 @0", "appeared 10.0.0.2 @100", "moved 10.0.0.9 @300",
        "silent 10.0.0.2 @400"}},
      {{kT0 + 100, std::nullopt},
       {"appeared 10.0.0.2 @100", "moved 10.0.0.9 @300", "silent 10.0.0.2 @400"}},
      {{0, "10.0.0.2"}, {"appeared 10.0.0.2 @100", "silent 10.0.0.2 @400"}},
      // By MAC in another spelling: the device wherever it answered.
      {{0, "00-1A-2B-3C-4D-5E"}, {"appeared 10.0.0.1 @0", "moved 10.0.0.9 @300"}},
      // By its old address: what happened there, the move away included.
      {{0, "10.0.0.1"}, {"appeared 10.0.0.1 @0", "moved 10.0.0.9 @300"}},
      {{0, "10.0.0.77"}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lines(ReadBack(path, c.query)), c.lines) << c.query.device.value_or("-");
  }
  // How a device stood when a span began: its newest event before, by address or MAC.
  struct Before {
    std::string device;
    std::int64_t before;
    std::vector<std::string> lines;
  };
  std::string error;
  auto reader = HistoryStore::OpenForReading(path.string(), error);
  ASSERT_NE(reader, nullptr) << error;
  for (const Before& c : std::vector<Before>{
           {"10.0.0.2", kT0 + 401, {"silent 10.0.0.2 @400"}},
           {"10.0.0.2", kT0 + 400, {"appeared 10.0.0.2 @100"}},
           {"10.0.0.2", kT0 + 100, {}},
           {"00-1A-2B-3C-4D-5E", kT0 + 1000, {"moved 10.0.0.9 @300"}},
           {"10.0.0.9", kT0 + 1000, {"moved 10.0.0.9 @300"}},
           {"10.0.0.77", kT0 + 1000, {}},
       }) {
    const auto newest = reader->NewestEventBefore(c.device, c.before, error);
    ASSERT_TRUE(newest) << error;
    EXPECT_EQ(Lines(*newest), c.lines) << c.device << " before @" << c.before - kT0;
  }
}

TEST(HistoryStore, KeepsTheNewestEventsOfADeviceAndTheKeptDays) {
  TempDir dir("history");
  const auto path = dir / "history.db";
  auto store = Writer(path, 7);
  ASSERT_NE(store, nullptr);
  std::string error;
  std::vector<FleetEvent> flapping;
  for (std::size_t i = 0; i < kMaxEventsPerDevice + 50; ++i) {
    flapping.push_back(Event(i % 2 == 0 ? FleetEventKind::Silent : FleetEventKind::Back, "10.0.0.1",
                             kT0 - 10 * kDay + static_cast<std::int64_t>(i)));
  }
  ASSERT_TRUE(store->Write({}, flapping, kT0 - 9 * kDay, error)) << error;
  ASSERT_TRUE(store->Write({{"10.0.0.2", "", "b", "RX", kT0 - 9 * kDay}},
                           {Event(FleetEventKind::Appeared, "10.0.0.2", kT0 - 9 * kDay)},
                           kT0 - 9 * kDay, error))
      << error;
  std::vector<FleetEvent> events = ReadBack(path);
  ASSERT_EQ(events.size(), kMaxEventsPerDevice + 1);
  EXPECT_EQ(events.front().timeUtc, kT0 - 10 * kDay + 50);
  EXPECT_EQ(events.back().ip, "10.0.0.2");

  // Nine days later, everything is older than the seven kept.
  ASSERT_TRUE(store->Write({}, {Event(FleetEventKind::Appeared, "10.0.0.3", kT0)}, kT0, error))
      << error;
  EXPECT_EQ(Lines(ReadBack(path)), (std::vector<std::string>{"appeared 10.0.0.3 @0"}));
  auto reader = HistoryStore::OpenForReading(path.string(), error);
  ASSERT_NE(reader, nullptr) << error;
  EXPECT_EQ(reader->Devices(error)->size(), 1u);
}

// The cap counts what the kept days left: events pruned for their age make room again.
TEST(HistoryStore, TheCapCountsWhatThePruneLeft) {
  TempDir dir("history");
  const auto path = dir / "history.db";
  auto store = Writer(path, 7);
  ASSERT_NE(store, nullptr);
  const auto events = [](std::int64_t from, int count) {
    std::vector<FleetEvent> list;
    for (int i = 0; i < count; ++i) {
      list.push_back(Event(FleetEventKind::Changed, "10.0.0.1", from + i));
    }
    return list;
  };
  std::string error;
  ASSERT_TRUE(store->Write({}, events(kT0 - 8 * kDay, 6000), kT0 - 8 * kDay + 6000, error));
  // 10,000 events; the 6,000 older than seven days go in the same write.
  ASSERT_TRUE(store->Write({}, events(kT0 - 3600, 3600), kT0 - 3600 + 3600, error));
  ASSERT_TRUE(store->Write({}, events(kT0 + 1, 500), kT0 + 501, error));
  const std::vector<FleetEvent> kept = ReadBack(path);
  ASSERT_EQ(kept.size(), 4100u);
  EXPECT_EQ(kept.front().timeUtc, kT0 - 3600);
}

// A file system of the test's own, in a mount namespace of the test process.
class Mount {
 public:
  Mount(const std::filesystem::path& at, const std::string& options) : at_(at) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      ADD_FAILURE() << "cannot mount a tmpfs (root in a namespace needed)";
      at_.clear();
    }
  }
  void ReadOnly() {
    EXPECT_EQ(mount("none", at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  }
  ~Mount() {
    if (!at_.empty()) {
      umount2(at_.c_str(), MNT_DETACH);
    }
  }
  bool Ok() const { return !at_.empty(); }

 private:
  std::filesystem::path at_;
};

struct BrokenFile {
  const char* name;
  // Makes the file at the path; gives what stays open while the store is opened.
  std::function<std::shared_ptr<void>(const std::filesystem::path&)> make;
  const char* error;
  // The file is left byte for byte as it was.
  bool untouched;
};

std::shared_ptr<void> WithHistory(const std::filesystem::path& path) {
  Writer(path).reset();
  return nullptr;
}

const std::vector<BrokenFile> kBroken = {
    {"Corrupt",
     [](const auto& path) {
       WriteAll(path, std::string(4096, 'x'));
       return nullptr;
     },
     "file is not a database", true},
    {"NewerSchema",
     [](const auto& path) {
       WithHistory(path);
       Connection(path).Exec("PRAGMA user_version=" + std::to_string(kHistorySchemaVersion + 1));
       return nullptr;
     },
     "newer LanSpotter (history schema 2, this one knows 1)", true},
    {"AnotherProgramsDatabase",
     [](const auto& path) {
       Connection(path).Exec("CREATE TABLE accounts(name TEXT)");
       return nullptr;
     },
     "not a LanSpotter history", true},
    {"LockedByAnotherConnection",
     [](const auto& path) -> std::shared_ptr<void> {
       WithHistory(path);
       auto other = std::make_shared<Connection>(path);
       EXPECT_EQ(other->Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
       return other;
     },
     "database is locked", false},
};

class HistoryBrokenFiles : public testing::TestWithParam<BrokenFile> {};

TEST_P(HistoryBrokenFiles, AreRefusedWithOneReason) {
  TempDir dir("history");
  const auto path = dir / "history.db";
  const std::shared_ptr<void> held = GetParam().make(path);
  const std::string before = ReadAll(path);
  std::string error;
  EXPECT_EQ(HistoryStore::OpenForWriting(path.string(), 90, error), nullptr);
  EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
  if (GetParam().untouched) {
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_FALSE(std::filesystem::exists(path.string() + "-wal"));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, HistoryBrokenFiles, testing::ValuesIn(kBroken),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(HistoryStoreFileSystems, AReadOnlyFileSystemIsRefused) {
  TempDir dir("history");
  Mount mount(dir.Path(), "size=4m");
  ASSERT_TRUE(mount.Ok());
  WithHistory(dir / "history.db");
  mount.ReadOnly();
  std::string error;
  EXPECT_EQ(HistoryStore::OpenForWriting((dir / "history.db").string(), 90, error), nullptr);
  EXPECT_NE(error.find("read-only"), std::string::npos) << error;
  // Reading still works.
  EXPECT_TRUE(ReadBack(dir / "history.db").empty());
}

TEST(HistoryStoreFileSystems, AFullDiskFailsTheWriteAndKeepsWhatWasWritten) {
  TempDir dir("history");
  Mount mount(dir.Path(), "size=256k");
  ASSERT_TRUE(mount.Ok());
  const auto path = dir / "history.db";
  auto store = Writer(path);
  ASSERT_NE(store, nullptr);
  std::string error;
  ASSERT_TRUE(store->Write({}, {Event(FleetEventKind::Appeared, "10.0.0.1", kT0)}, kT0, error));
  bool failed = false;
  for (int round = 1; round < 200 && !failed; ++round) {
    std::vector<FleetEvent> events;
    for (int i = 0; i < 100; ++i) {
      FleetEvent e = Event(FleetEventKind::Changed, "10.0.1." + std::to_string(i), kT0 + round);
      e.changed = {{"hostname", std::string(200, 'a'), std::string(200, 'b')}};
      events.push_back(std::move(e));
    }
    failed = !store->Write({}, events, kT0 + round, error);
  }
  ASSERT_TRUE(failed);
  EXPECT_NE(error.find("full"), std::string::npos) << error;
  store.reset();
  const std::vector<FleetEvent> kept = ReadBack(path, {0, "10.0.0.1"});
  EXPECT_EQ(Lines(kept), (std::vector<std::string>{"appeared 10.0.0.1 @0"}));
}

TEST(HistoryStore, ReadingAMissingOrEmptyFileSaysSo) {
  TempDir dir("history");
  std::string error;
  EXPECT_EQ(HistoryStore::OpenForReading((dir / "none.db").string(), error), nullptr);
  EXPECT_EQ(error, "no such file");
  WriteAll(dir / "empty.db", "");
  EXPECT_EQ(HistoryStore::OpenForReading((dir / "empty.db").string(), error), nullptr);
  EXPECT_NE(error.find("no history"), std::string::npos) << error;
}

}  // namespace
}  // namespace lanspotter::test
