#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string_view>
#include <utility>

#include "discovery/device_values.h"
#include "fleet/history_store.h"

namespace lanspotter {

namespace {

// "LSPH" in the file's header: a file of another program is not taken for a history.
constexpr int kApplicationId = 0x4C535048;
// How long a write waits for another connection's lock before it gives up.
constexpr int kBusyMilliseconds = 1000;
constexpr std::int64_t kPruneEverySeconds = 3600;
constexpr std::int64_t kDaySeconds = 86'400;

constexpr const char* kSchema = R"(
CREATE TABLE devices(
  id INTEGER PRIMARY KEY,
  key TEXT NOT NULL UNIQUE,
  ip TEXT NOT NULL,
  mac TEXT NOT NULL,
  hostname TEXT NOT NULL,
  device_type TEXT NOT NULL,
  first_seen INTEGER NOT NULL,
  last_seen INTEGER NOT NULL,
  -- How many events it has, so that the cap costs only what it removes.
  event_count INTEGER NOT NULL);
CREATE TABLE events(
  id INTEGER PRIMARY KEY,
  device_id INTEGER NOT NULL REFERENCES devices(id) ON DELETE CASCADE,
  time INTEGER NOT NULL,
  event TEXT NOT NULL,
  ip TEXT NOT NULL,
  mac TEXT NOT NULL,
  hostname TEXT NOT NULL,
  device_type TEXT NOT NULL,
  from_ip TEXT NOT NULL,
  silent_for INTEGER);
CREATE INDEX events_time ON events(time);
CREATE INDEX events_device ON events(device_id, id);
CREATE TABLE changes(
  event_id INTEGER NOT NULL REFERENCES events(id) ON DELETE CASCADE,
  field TEXT NOT NULL,
  before TEXT NOT NULL,
  after TEXT NOT NULL);
CREATE INDEX changes_event ON changes(event_id);
)";

// A device's row in the history: by MAC where it has one, so that a moved device stays one.
std::string DeviceKey(const std::string& ip, const std::string& mac) {
  return mac.empty() ? ip : mac;
}

class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }

  bool Prepare(sqlite3* db, const char* sql) {
    return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) == SQLITE_OK;
  }
  Statement& Bind(int index, std::string_view text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  Statement& BindNull(int index) {
    sqlite3_bind_null(stmt_, index);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() { return sqlite3_step(stmt_); }
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  std::string Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text != nullptr
               ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
               : std::string();
  }
  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  bool IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteHistory final : public HistoryStore {
 public:
  SqliteHistory(sqlite3* db, int keepDays) : db_(db), keepDays_(keepDays) {}
  ~SqliteHistory() override {
    // Statements first: a connection with statements left does not close.
    insertEvent_.reset();
    insertChange_.reset();
    upsertDevice_.reset();
    trim_.reset();
    uncount_.reset();
    sqlite3_close(db_);
  }

  // Reads and checks the schema; for writing, creates it in a new file and takes the write lock
  // once, so that a file locked by another program shows at once.
  bool Init(bool writing, std::string& error);

  bool Write(const std::vector<DeviceSighting>& sightings, const std::vector<FleetEvent>& events,
             std::int64_t nowUtc, std::string& error) override;
  std::optional<std::vector<FleetEvent>> Events(const HistoryQuery& query,
                                                std::string& error) override;
  std::optional<std::vector<FleetEvent>> NewestEventBefore(const std::string& device,
                                                           std::int64_t beforeUtc,
                                                           std::string& error) override;
  std::optional<std::vector<HistoryDevice>> Devices(std::string& error) override;

 private:
  // The events of a statement that selects id, time, event, ip, mac, hostname, device_type,
  // from_ip and silent_for, bound and not stepped yet.
  std::optional<std::vector<FleetEvent>> Read(Statement& s, std::string& error);
  bool Exec(const char* sql, std::string& error) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(db_);
      return false;
    }
    return true;
  }
  // Ends the open transaction: committed when `done`, rolled back otherwise (and when the commit
  // fails), so that a failed write never leaves one open.
  bool Finish(bool done, std::string& error) {
    if (done && Exec("COMMIT", error)) {
      return true;
    }
    std::string ignored;
    Exec("ROLLBACK", ignored);
    return false;
  }
  // One integer a PRAGMA or query gives.
  std::optional<std::int64_t> Integer(const char* sql, std::string& error) {
    Statement s;
    if (!s.Prepare(db_, sql) || s.Step() != SQLITE_ROW) {
      error = sqlite3_errmsg(db_);
      return std::nullopt;
    }
    return s.Int(0);
  }
  bool Prepare(std::unique_ptr<Statement>& s, const char* sql, std::string& error) {
    s = std::make_unique<Statement>();
    if (!s->Prepare(db_, sql)) {
      error = sqlite3_errmsg(db_);
      return false;
    }
    return true;
  }
  struct Row {
    std::int64_t id = 0;
    std::int64_t events = 0;
  };
  // The device's row, made or brought up to date, with `newEvents` more events; id 0 on error.
  Row Device(const std::string& ip, const std::string& mac, const std::string& hostname,
             const std::string& type, std::int64_t time, bool answered, std::int64_t newEvents);
  // Removes the device's `count` oldest events.
  bool Trim(std::int64_t device, std::int64_t count);
  bool Prune(std::int64_t cutoff);
  bool WriteAll(const std::vector<DeviceSighting>& sightings, const std::vector<FleetEvent>& events,
                std::int64_t nowUtc);

  sqlite3* db_;
  int keepDays_;
  std::int64_t lastPrune_ = 0;
  std::unique_ptr<Statement> upsertDevice_;
  std::unique_ptr<Statement> insertEvent_;
  std::unique_ptr<Statement> insertChange_;
  std::unique_ptr<Statement> trim_;
  std::unique_ptr<Statement> uncount_;
};

bool SqliteHistory::Init(bool writing, std::string& error) {
  sqlite3_busy_timeout(db_, kBusyMilliseconds);
  if (writing && sqlite3_db_readonly(db_, "main") == 1) {
    error = "the file is read-only";
    return false;
  }
  const auto version = Integer("PRAGMA user_version", error);
  const auto application = version ? Integer("PRAGMA application_id", error) : std::nullopt;
  const auto tables =
      application ? Integer("SELECT count(*) FROM sqlite_schema", error) : std::nullopt;
  if (!tables) {
    return false;
  }
  if (*version > kHistorySchemaVersion) {
    error = "written by a newer LanSpotter (history schema " + std::to_string(*version) +
            ", this one knows " + std::to_string(kHistorySchemaVersion) + "); left as it is";
    return false;
  }
  if ((*version == 0 && *tables > 0) || (*version > 0 && *application != kApplicationId)) {
    error = "not a LanSpotter history; left as it is";
    return false;
  }
  if (!writing) {
    if (*version == 0) {
      error = "an empty file, no history in it";
      return false;
    }
    return true;
  }
  const auto mode = [&] {
    Statement s;
    return s.Prepare(db_, "PRAGMA journal_mode=WAL") && s.Step() == SQLITE_ROW ? s.Text(0) : "";
  }();
  if (mode != "wal") {
    error = sqlite3_errmsg(db_);
    return false;
  }
  if (!Exec("PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; BEGIN IMMEDIATE", error)) {
    return false;
  }
  const std::string create = std::string(kSchema) +
                             "PRAGMA user_version=" + std::to_string(kHistorySchemaVersion) +
                             "; PRAGMA application_id=" + std::to_string(kApplicationId) + ";";
  if (!Finish(*version != 0 || Exec(create.c_str(), error), error)) {
    return false;
  }
  return Prepare(upsertDevice_,
                 "INSERT INTO devices(key, ip, mac, hostname, device_type, first_seen, last_seen, "
                 "event_count) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?6, ?8) ON CONFLICT(key) DO UPDATE "
                 "SET ip = excluded.ip, mac = excluded.mac, hostname = excluded.hostname, "
                 "device_type = excluded.device_type, "
                 "first_seen = min(first_seen, excluded.first_seen), "
                 "last_seen = max(last_seen, ?7), event_count = event_count + ?8 "
                 "RETURNING id, event_count",
                 error) &&
         Prepare(insertEvent_,
                 "INSERT INTO events(device_id, time, event, ip, mac, hostname, device_type, "
                 "from_ip, silent_for) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                 error) &&
         Prepare(insertChange_,
                 "INSERT INTO changes(event_id, field, before, after) VALUES(?1, ?2, ?3, ?4)",
                 error) &&
         Prepare(trim_,
                 "DELETE FROM events WHERE id IN (SELECT id FROM events WHERE device_id = ?1 "
                 "ORDER BY id LIMIT ?2)",
                 error) &&
         Prepare(uncount_, "UPDATE devices SET event_count = event_count - ?2 WHERE id = ?1",
                 error);
}

SqliteHistory::Row SqliteHistory::Device(const std::string& ip, const std::string& mac,
                                         const std::string& hostname, const std::string& type,
                                         std::int64_t time, bool answered, std::int64_t newEvents) {
  Statement& s = *upsertDevice_;
  s.Bind(1, DeviceKey(ip, mac)).Bind(2, ip).Bind(3, mac).Bind(4, hostname).Bind(5, type);
  s.Bind(6, time).Bind(7, answered ? time : std::int64_t{0}).Bind(8, newEvents);
  Row row;
  if (s.Step() == SQLITE_ROW) {
    row = Row{s.Int(0), s.Int(1)};
  }
  // RETURNING needs the statement run to its end before the change counts.
  if (row.id != 0 && s.Step() != SQLITE_DONE) {
    row.id = 0;
  }
  s.Reset();
  return row;
}

bool SqliteHistory::Trim(std::int64_t device, std::int64_t count) {
  trim_->Bind(1, device).Bind(2, count);
  const bool trimmed = trim_->Step() == SQLITE_DONE;
  trim_->Reset();
  uncount_->Bind(1, device).Bind(2, count);
  const bool counted = trimmed && uncount_->Step() == SQLITE_DONE;
  uncount_->Reset();
  return counted;
}

bool SqliteHistory::Prune(std::int64_t cutoff) {
  Statement old;
  if (!old.Prepare(db_, "DELETE FROM events WHERE time < ?1 RETURNING device_id")) {
    return false;
  }
  old.Bind(1, cutoff);
  std::map<std::int64_t, std::int64_t> removed;
  int rc = SQLITE_ROW;
  while ((rc = old.Step()) == SQLITE_ROW) {
    ++removed[old.Int(0)];
  }
  if (rc != SQLITE_DONE) {
    return false;
  }
  for (const auto& [device, count] : removed) {
    uncount_->Bind(1, device).Bind(2, count);
    const bool ok = uncount_->Step() == SQLITE_DONE;
    uncount_->Reset();
    if (!ok) {
      return false;
    }
  }
  const std::string gone =
      "DELETE FROM devices WHERE last_seen < " + std::to_string(cutoff) + " AND event_count = 0";
  std::string ignored;
  return Exec(gone.c_str(), ignored);
}

bool SqliteHistory::WriteAll(const std::vector<DeviceSighting>& sightings,
                             const std::vector<FleetEvent>& events, std::int64_t nowUtc) {
  for (const DeviceSighting& seen : sightings) {
    if (Device(seen.ip, seen.mac, seen.hostname, seen.deviceType, seen.timeUtc, true, 0).id == 0) {
      return false;
    }
  }
  // Each device's count of events after this write.
  std::map<std::int64_t, std::int64_t> counts;
  for (const FleetEvent& e : events) {
    const Row device = Device(e.ip, e.mac, e.hostname, e.deviceType, e.timeUtc, false, 1);
    if (device.id == 0) {
      return false;
    }
    counts[device.id] = device.events;
    Statement& s = *insertEvent_;
    s.Bind(1, device.id).Bind(2, e.timeUtc).Bind(3, EventName(e.kind)).Bind(4, e.ip);
    s.Bind(5, e.mac).Bind(6, e.hostname).Bind(7, e.deviceType).Bind(8, e.from);
    if (e.silentFor) {
      s.Bind(9, *e.silentFor);
    } else {
      s.BindNull(9);
    }
    const bool inserted = s.Step() == SQLITE_DONE;
    s.Reset();
    if (!inserted) {
      return false;
    }
    const std::int64_t eventId = sqlite3_last_insert_rowid(db_);
    for (const FieldChange& c : e.changed) {
      Statement& change = *insertChange_;
      change.Bind(1, eventId).Bind(2, c.field).Bind(3, c.before).Bind(4, c.after);
      const bool ok = change.Step() == SQLITE_DONE;
      change.Reset();
      if (!ok) {
        return false;
      }
    }
  }
  constexpr auto kCap = static_cast<std::int64_t>(kMaxEventsPerDevice);
  for (const auto& [device, count] : counts) {
    if (count > kCap && !Trim(device, count - kCap)) {
      return false;
    }
  }
  if (nowUtc - lastPrune_ >= kPruneEverySeconds) {
    if (!Prune(nowUtc - std::int64_t{keepDays_} * kDaySeconds)) {
      return false;
    }
    lastPrune_ = nowUtc;
  }
  return true;
}

bool SqliteHistory::Write(const std::vector<DeviceSighting>& sightings,
                          const std::vector<FleetEvent>& events, std::int64_t nowUtc,
                          std::string& error) {
  if (sightings.empty() && events.empty() && nowUtc - lastPrune_ < kPruneEverySeconds) {
    return true;
  }
  if (!Exec("BEGIN IMMEDIATE", error)) {
    return false;
  }
  const bool written = WriteAll(sightings, events, nowUtc);
  if (!written) {
    error = sqlite3_errmsg(db_);
  }
  return Finish(written, error);
}

std::optional<std::vector<FleetEvent>> SqliteHistory::Events(const HistoryQuery& query,
                                                             std::string& error) {
  std::string sql =
      "SELECT id, time, event, ip, mac, hostname, device_type, from_ip, silent_for "
      "FROM events WHERE time >= ?1";
  std::string device;
  if (query.device) {
    const auto mac = ParseMac(*query.device);
    device = mac ? MacText(*mac) : *query.device;
    sql +=
        " AND (device_id IN (SELECT id FROM devices WHERE key = ?2 OR ip = ?2) OR ip = ?2 "
        "OR from_ip = ?2)";
  }
  sql += " ORDER BY time, id";
  Statement s;
  if (!s.Prepare(db_, sql.c_str())) {
    error = sqlite3_errmsg(db_);
    return std::nullopt;
  }
  s.Bind(1, query.since);
  if (query.device) {
    s.Bind(2, device);
  }
  return Read(s, error);
}

std::optional<std::vector<FleetEvent>> SqliteHistory::NewestEventBefore(const std::string& device,
                                                                        std::int64_t beforeUtc,
                                                                        std::string& error) {
  // The device's own events by their index, not every event of the file back to the one sought.
  Statement s;
  if (!s.Prepare(db_,
                 "SELECT id, time, event, ip, mac, hostname, device_type, from_ip, silent_for "
                 "FROM events WHERE time < ?1 AND device_id IN "
                 "(SELECT id FROM devices WHERE key = ?2 OR ip = ?2) "
                 "ORDER BY time DESC, id DESC LIMIT 1")) {
    error = sqlite3_errmsg(db_);
    return std::nullopt;
  }
  const auto mac = ParseMac(device);
  s.Bind(1, beforeUtc).Bind(2, mac ? MacText(*mac) : device);
  return Read(s, error);
}

std::optional<std::vector<FleetEvent>> SqliteHistory::Read(Statement& s, std::string& error) {
  Statement changes;
  if (!changes.Prepare(db_,
                       "SELECT field, before, after FROM changes WHERE event_id = ?1 "
                       "ORDER BY rowid")) {
    error = sqlite3_errmsg(db_);
    return std::nullopt;
  }
  std::vector<FleetEvent> events;
  int rc = SQLITE_ROW;
  while ((rc = s.Step()) == SQLITE_ROW) {
    FleetEvent e;
    e.timeUtc = s.Int(1);
    const auto kind = EventKindFromName(s.Text(2));
    if (!kind) {
      // A kind of a later version of this schema: not ours to show.
      continue;
    }
    e.kind = *kind;
    e.ip = s.Text(3);
    e.mac = s.Text(4);
    e.hostname = s.Text(5);
    e.deviceType = s.Text(6);
    e.from = s.Text(7);
    if (!s.IsNull(8)) {
      e.silentFor = s.Int(8);
    }
    if (e.kind == FleetEventKind::Changed) {
      changes.Bind(1, s.Int(0));
      while (changes.Step() == SQLITE_ROW) {
        e.changed.push_back(FieldChange{changes.Text(0), changes.Text(1), changes.Text(2)});
      }
      changes.Reset();
    }
    events.push_back(std::move(e));
  }
  if (rc != SQLITE_DONE) {
    error = sqlite3_errmsg(db_);
    return std::nullopt;
  }
  return events;
}

std::optional<std::vector<HistoryDevice>> SqliteHistory::Devices(std::string& error) {
  Statement s;
  if (!s.Prepare(db_,
                 "SELECT ip, mac, hostname, device_type, first_seen, last_seen FROM devices "
                 "ORDER BY first_seen, id")) {
    error = sqlite3_errmsg(db_);
    return std::nullopt;
  }
  std::vector<HistoryDevice> devices;
  int rc = SQLITE_ROW;
  while ((rc = s.Step()) == SQLITE_ROW) {
    devices.push_back(
        HistoryDevice{s.Text(0), s.Text(1), s.Text(2), s.Text(3), s.Int(4), s.Int(5)});
  }
  if (rc != SQLITE_DONE) {
    error = sqlite3_errmsg(db_);
    return std::nullopt;
  }
  return devices;
}

// The file as a URI that SQLite opens without any lock or side file.
std::string ImmutableUri(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      const auto byte = static_cast<unsigned char>(c);
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0xF];
    } else {
      uri += c;
    }
  }
  return uri + "?immutable=1";
}

std::unique_ptr<HistoryStore> Open(const std::string& path, bool writing, int keepDays,
                                   std::string& error) {
  bool cantOpen = false;
  std::error_code ec;
  if (!writing && !std::filesystem::is_regular_file(path, ec)) {
    error = "no such file";
    return nullptr;
  }
  const auto open = [&](const std::string& name, int flags) -> std::unique_ptr<SqliteHistory> {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(name.c_str(), &db, flags, nullptr) != SQLITE_OK) {
      error = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
      sqlite3_close(db);
      return nullptr;
    }
    auto store = std::make_unique<SqliteHistory>(db, keepDays);
    if (!store->Init(writing, error)) {
      cantOpen = sqlite3_errcode(db) == SQLITE_CANTOPEN;
      return nullptr;
    }
    return store;
  };
  if (writing) {
    return open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  }
  if (auto store = open(path, SQLITE_OPEN_READONLY); store != nullptr || !cantOpen) {
    return store;
  }
  // A WAL file on a read-only file system cannot have its shared-memory file made; nobody
  // writes there, so the file is read as it is.
  return open(ImmutableUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

}  // namespace

std::unique_ptr<HistoryStore> HistoryStore::OpenForWriting(const std::string& path, int keepDays,
                                                           std::string& error) {
  return Open(path, true, keepDays, error);
}

std::unique_ptr<HistoryStore> HistoryStore::OpenForReading(const std::string& path,
                                                           std::string& error) {
  return Open(path, false, kDefaultKeepDays, error);
}

bool HistoryStore::Available() {
  return true;
}

}  // namespace lanspotter
