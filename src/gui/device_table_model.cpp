#include "gui/device_table_model.h"

#include <QBrush>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <utility>

#include "discovery/last_seen_text.h"
#include "discovery/receiver.h"
#include "gui/silent_style.h"
#include "util/text.h"

namespace lanspotter {

QString ShownText(const std::string& bytes) {
  return QString::fromStdString(VisibleText(bytes));
}

DeviceTableModel::DeviceTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void DeviceTableModel::SetColumns(const DeviceColumns& columns) {
  beginResetModel();
  columns_ = columns;
  rows_.clear();
  rowOf_.clear();
  types_.clear();
  silent_ = 0;
  widths_.Clear();
  endResetModel();
}

void DeviceTableModel::ChangeColumns(const DeviceColumns& columns) {
  DropFilterTexts();
  std::array<bool, 3> shown{columns_.Shows(DeviceField::Uptime),
                            columns_.Shows(DeviceField::Temperature),
                            columns_.Shows(DeviceField::LastSeen)};
  const DeviceField optional[] = {DeviceField::Uptime, DeviceField::Temperature,
                                  DeviceField::LastSeen};
  // From the right, so that each step's columns are those of a DeviceColumns.
  for (std::size_t i = shown.size(); i-- > 0;) {
    const DeviceField field = optional[i];
    if (!shown[i] || columns.Shows(field)) {
      continue;
    }
    const int column = columns_.ColumnOf(field);
    beginRemoveColumns({}, column, column);
    shown[i] = false;
    columns_ = DeviceColumns(shown[0], shown[1], shown[2]);
    widths_.Clear(field);
    for (Row& row : rows_) {
      DropHiddenFields(row.record);
    }
    endRemoveColumns();
  }
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const DeviceField field = optional[i];
    if (shown[i] || !columns.Shows(field)) {
      continue;
    }
    shown[i] = true;
    const DeviceColumns next(shown[0], shown[1], shown[2]);
    const int column = next.ColumnOf(field);
    beginInsertColumns({}, column, column);
    columns_ = next;
    for (Row& row : rows_) {
      Measure(row, FieldSet{field});
    }
    endInsertColumns();
  }
}

FieldSet DeviceTableModel::ShownFields() const {
  FieldSet fields = FieldSet::Silent();
  for (int column = 0; column < columns_.Count(); ++column) {
    fields |= FieldSet{columns_.FieldAt(column)};
  }
  return fields;
}

void DeviceTableModel::DropHiddenFields(DeviceRecord& record) const {
  for (DeviceField field : {DeviceField::Uptime, DeviceField::Temperature}) {
    if (!columns_.Shows(field)) {
      std::string& text = field == DeviceField::Uptime ? record.Uptime : record.Temperature;
      std::string().swap(text);
    }
  }
}

bool DeviceTableModel::Apply(DeviceChangeBatch batch) {
  if (batch.Reset) {
    if (!rows_.empty()) {
      return MergeRows(std::move(batch.Snapshot));
    }
    const bool any = !batch.Snapshot.empty();
    ResetRows(std::move(batch.Snapshot));
    return any;
  }
  // Each address comes once in a batch: removals, changes and additions are independent.
  std::vector<int> removed;
  std::vector<std::pair<int, FeedChange>> changed;
  std::vector<DeviceRecord> added;
  const FieldSet shown = ShownFields();
  for (FeedChange& change : batch.Changes) {
    const auto found = rowOf_.find(change.Device.IPAddress);
    switch (change.Kind) {
      case DeviceChangeKind::Added:
        added.push_back(std::move(change.Device));
        break;
      case DeviceChangeKind::Changed:
        if (found != rowOf_.end() && !(change.Fields & shown).Empty()) {
          changed.emplace_back(found->second, std::move(change));
        }
        break;
      case DeviceChangeKind::Removed:
        if (found != rowOf_.end()) {
          removed.push_back(found->second);
        }
        break;
    }
  }
  return ApplyRows(std::move(changed), std::move(removed), std::move(added));
}

void DeviceTableModel::ResetRows(std::vector<DeviceRecord> records) {
  beginResetModel();
  rows_.clear();
  rowOf_.clear();
  types_.clear();
  silent_ = 0;
  widths_.Clear();
  rows_.reserve(records.size());
  for (DeviceRecord& record : records) {
    // The registry keeps addresses unique; a second record of one would get no row.
    if (rowOf_.emplace(record.IPAddress, static_cast<int>(rows_.size())).second) {
      DropHiddenFields(record);
      Count(record, 1);
      CountSilent(record, 1);
      rows_.push_back({std::move(record), {}, {}});
      Measure(rows_.back());
      Fold(rows_.back());
    }
  }
  endResetModel();
}

bool DeviceTableModel::MergeRows(std::vector<DeviceRecord> records) {
  std::vector<int> removed;
  std::vector<std::pair<int, FeedChange>> changed;
  std::vector<DeviceRecord> added;
  std::vector<bool> kept(rows_.size());
  const FieldSet shown = ShownFields();
  for (DeviceRecord& record : records) {
    const auto found = rowOf_.find(record.IPAddress);
    if (found == rowOf_.end()) {
      added.push_back(std::move(record));
      continue;
    }
    if (kept[static_cast<std::size_t>(found->second)]) {
      continue;
    }
    kept[static_cast<std::size_t>(found->second)] = true;
    DropHiddenFields(record);
    const DeviceRecord& stored = Record(found->second);
    const FieldSet fields = DifferingFields(stored, record) & shown;
    if (!fields.Empty()) {
      changed.push_back(
          {found->second,
           {DeviceChangeKind::Changed, fields, RemovalCause::None, std::move(record)}});
    }
  }
  for (std::size_t row = 0; row < kept.size(); ++row) {
    if (!kept[row]) {
      removed.push_back(static_cast<int>(row));
    }
  }
  return ApplyRows(std::move(changed), std::move(removed), std::move(added));
}

bool DeviceTableModel::ApplyRows(std::vector<std::pair<int, FeedChange>> changed,
                                 std::vector<int> removed, std::vector<DeviceRecord> added) {
  const bool any = !removed.empty() || !changed.empty() || !added.empty();
  // Changes first, while the rows they name are where they were; removals before additions.
  if (!changed.empty()) {
    ChangeRows(std::move(changed));
  }
  if (!removed.empty()) {
    RemoveRows(std::move(removed));
  }
  if (!added.empty()) {
    AppendRows(std::move(added));
  }
  return any;
}

void DeviceTableModel::RemoveRows(std::vector<int> rows) {
  // From the bottom up, one signal per run of neighbouring rows.
  std::sort(rows.begin(), rows.end(), std::greater<>());
  std::size_t i = 0;
  while (i < rows.size()) {
    std::size_t j = i;
    while (j + 1 < rows.size() && rows[j + 1] == rows[j] - 1) {
      ++j;
    }
    const int first = rows[j];
    const int last = rows[i];
    beginRemoveRows({}, first, last);
    for (int row = first; row <= last; ++row) {
      const Row& gone = rows_[static_cast<std::size_t>(row)];
      Count(gone.record, -1);
      CountSilent(gone.record, -1);
      Unmeasure(gone);
      rowOf_.erase(gone.record.IPAddress);
    }
    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
    endRemoveRows();
    i = j + 1;
  }
  // The rows below the first removed one moved up.
  for (std::size_t row = static_cast<std::size_t>(rows.back()); row < rows_.size(); ++row) {
    rowOf_[rows_[row].record.IPAddress] = static_cast<int>(row);
  }
}

void DeviceTableModel::AppendRows(std::vector<DeviceRecord> records) {
  const int first = static_cast<int>(rows_.size());
  beginInsertRows({}, first, first + static_cast<int>(records.size()) - 1);
  for (DeviceRecord& record : records) {
    rowOf_.emplace(record.IPAddress, static_cast<int>(rows_.size()));
    DropHiddenFields(record);
    Count(record, 1);
    CountSilent(record, 1);
    rows_.push_back({std::move(record), {}, {}});
    Measure(rows_.back());
    Fold(rows_.back());
  }
  endInsertRows();
}

void DeviceTableModel::ChangeRows(std::vector<std::pair<int, FeedChange>> changes) {
  std::sort(changes.begin(), changes.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::size_t i = 0;
  while (i < changes.size()) {
    int firstColumn = columns_.Count();
    int lastColumn = -1;
    std::size_t j = i;
    for (;; ++j) {
      auto& [row, change] = changes[j];
      Row& stored = rows_[static_cast<std::size_t>(row)];
      // Only what changed is counted and measured anew: most changes are one cell.
      const bool typeChanged = change.Fields.Has(DeviceField::DeviceType);
      if (typeChanged) {
        Count(stored.record, -1);
      }
      CountSilent(stored.record, -1);
      Unmeasure(stored, change.Fields);
      stored.record = std::move(change.Device);
      DropHiddenFields(stored.record);
      Fold(stored);
      if (typeChanged) {
        Count(stored.record, 1);
      }
      CountSilent(stored.record, 1);
      Measure(stored, change.Fields);
      for (int column = 0; column < columns_.Count(); ++column) {
        // The silent mark colours the whole row.
        if (change.Fields.HasSilent() || change.Fields.Has(columns_.FieldAt(column))) {
          firstColumn = std::min(firstColumn, column);
          lastColumn = std::max(lastColumn, column);
        }
      }
      if (j + 1 == changes.size() || changes[j + 1].first != row + 1) {
        break;
      }
    }
    if (lastColumn >= 0) {
      emit dataChanged(index(changes[i].first, firstColumn), index(changes[j].first, lastColumn),
                       {Qt::DisplayRole, Qt::ForegroundRole, Qt::FontRole, Qt::ToolTipRole,
                        Qt::AccessibleTextRole});
    }
    i = j + 1;
  }
}

void DeviceTableModel::Count(const DeviceRecord& record, int step) {
  const QString type = ShownText(record.DeviceType);
  const QString key = type.toCaseFolded();
  TypeCount& group = types_[key];
  group.count += step;
  auto& [count, newest] = group.spellings[type];
  count += step;
  if (step > 0) {
    newest = ++counted_;
  }
  if (count <= 0) {
    group.spellings.erase(type);
  }
  if (group.count <= 0) {
    types_.erase(key);
  }
}

void DeviceTableModel::CountSilent(const DeviceRecord& record, int step) {
  if (record.Silent) {
    silent_ += step;
  }
}

QString DeviceTableModel::TypeCount::Shown() const {
  const auto newest = std::max_element(
      spellings.begin(), spellings.end(),
      [](const auto& a, const auto& b) { return a.second.second < b.second.second; });
  return newest == spellings.end() ? QString() : newest->first;
}

void DeviceTableModel::SetMeasureFont(const QFont& font) {
  if (measureFont_ && *measureFont_ == font) {
    return;
  }
  measureFont_ = font;
  metrics_.emplace(font);
  widths_.Clear();
  for (Row& row : rows_) {
    Measure(row);
  }
}

void DeviceTableModel::Measure(Row& row, std::optional<FieldSet> fields) {
  if (!metrics_) {
    return;
  }
  for (int column = 0; column < columns_.Count(); ++column) {
    const DeviceField field = columns_.FieldAt(column);
    if (fields && !fields->Has(field)) {
      continue;
    }
    const int width = metrics_->horizontalAdvance(CellText(row.record, field)) + kTextPadding;
    row.widths[static_cast<std::size_t>(field)] = width;
    widths_.Add(field, width);
  }
}

void DeviceTableModel::Unmeasure(const Row& row, std::optional<FieldSet> fields) {
  if (!metrics_) {
    return;
  }
  for (int column = 0; column < columns_.Count(); ++column) {
    const DeviceField field = columns_.FieldAt(column);
    if (!fields || fields->Has(field)) {
      widths_.Remove(field, row.widths[static_cast<std::size_t>(field)]);
    }
  }
}

void DeviceTableModel::Fold(const Row& row) const {
  // A line feed between the cells: a filter text never spans two of them.
  QString cells(QLatin1String(""));
  for (int column = 0; column < columns_.Count(); ++column) {
    cells += CellText(row.record, columns_.FieldAt(column));
    cells += QLatin1Char('\n');
  }
  row.folded = cells.toCaseFolded();
}

bool DeviceTableModel::RowContains(int row, const QString& folded) const {
  const Row& stored = rows_[static_cast<std::size_t>(row)];
  if (stored.folded.isNull()) {
    Fold(stored);
  }
  return stored.folded.contains(folded);
}

void DeviceTableModel::DropFilterTexts() {
  for (Row& row : rows_) {
    row.folded = QString();
  }
}

int DeviceTableModel::WidestCell(int column) const {
  return widths_.Widest(columns_.FieldAt(column));
}

QString DeviceTableModel::StatusText() const {
  std::vector<std::pair<QString, int>> entries;
  entries.reserve(types_.size());
  for (const auto& [key, group] : types_) {
    entries.emplace_back(group.Shown(), group.count);
  }
  const auto sortKey = [](const std::pair<QString, int>& entry) {
    return entry.first + "=" + QString::number(entry.second);
  };
  std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
    return QString::compare(sortKey(a), sortKey(b), Qt::CaseInsensitive) < 0;
  });
  QString text = " Total: " + QString::number(rows_.size());
  if (silent_ > 0) {
    text += ", " + QString::number(silent_) + " silent";
  }
  for (const auto& [type, count] : entries) {
    text += "   " + type + ": " + QString::number(count);
  }
  return text;
}

int DeviceTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DeviceTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_.Count();
}

QVariant DeviceTableModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
    return {};
  }
  const DeviceRecord& record = Record(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return CellText(record, columns_.FieldAt(index.column()));
    case Qt::ToolTipRole:
      // A silent device tells when it last answered; any other cell its whole text, for a
      // column too narrow for it.
      if (record.Silent) {
        return QString::fromStdString("Last Seen: " + LastSeenText(clock_(), record.LastSeen));
      }
      return CellText(record, columns_.FieldAt(index.column()));
    case Qt::ForegroundRole:
      // Dimmed, but readable on light and dark palettes; a selected row shows the palette's
      // highlighted text instead, and keeps the italics.
      if (record.Silent) {
        return QBrush(SilentInk(QGuiApplication::palette()));
      }
      return {};
    case Qt::FontRole:
      // A second mark beside the colour, which is also seen in a selected row.
      if (record.Silent) {
        QFont italic;
        italic.setItalic(true);
        return italic;
      }
      return {};
    case Qt::AccessibleTextRole:
      if (record.Silent) {
        return CellText(record, columns_.FieldAt(index.column())) + " (silent)";
      }
      return {};
    default:
      return {};
  }
}

QString DeviceTableModel::CellText(const DeviceRecord& record, DeviceField field) const {
  return field == DeviceField::LastSeen
             ? QString::fromStdString(ShownFieldText(record, field, clock_()))
             : ShownText(FieldText(record, field));
}

QVariant DeviceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columns_.Count()) {
    return {};
  }
  if (role == Qt::DisplayRole) {
    return QString::fromUtf8(FieldCaption(columns_.FieldAt(section)));
  }
  if (role == Qt::InitialSortOrderRole) {
    // A first click on a header sorts ascending, whatever the style's habit.
    return static_cast<int>(Qt::AscendingOrder);
  }
  return {};
}

}  // namespace lanspotter
