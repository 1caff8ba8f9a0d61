#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "diag/local_time.h"
#include "discovery/device_columns.h"
#include "discovery/device_feed.h"
#include "discovery/receiver.h"
#include "gui/column_fit.h"

namespace lanspotter {

// A device text as shown: UTF-8 where valid, otherwise Latin-1.
QString ShownText(const std::string& bytes);

// The devices of the registry as a table, one row per device in the order they came, kept up
// to date by the registry's change feed: a batch costs as much as its changes, not as the rows.
// Each record is stored once; cell texts are made when a view asks for them.
class DeviceTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit DeviceTableModel(QObject* parent = nullptr);

  // The clock the Last Seen texts are told by: the registry's, so that a stamp's date comes from
  // the same clock as the stamp. The local wall clock until set.
  void SetClock(SecondsClock clock) { clock_ = std::move(clock); }

  // Shows these columns and no rows, until the next reset batch.
  void SetColumns(const DeviceColumns& columns);
  // Shows these columns with the rows there are: columns are removed and inserted, so that
  // views keep their selection, scroll, sort and the sizes of the other columns. A column that
  // comes is empty until the next reset batch (a new subscription's first) fills it.
  void ChangeColumns(const DeviceColumns& columns);
  const DeviceColumns& Columns() const { return columns_; }
  // The changes the table shows: those of its columns, and the silent mark.
  FieldSet ShownFields() const;

  // Applies a batch of the feed; true when a shown row or cell changed.
  bool Apply(DeviceChangeBatch batch);

  // Cells are measured in this font as they come, for the column fit.
  void SetMeasureFont(const QFont& font);
  // The widest cell of a column in the measure font, with padding, and at least
  // kDefaultColumnWidth.
  int WidestCell(int column) const;

  const DeviceRecord& Record(int row) const { return rows_[static_cast<std::size_t>(row)].record; }
  // Whether any shown cell of the row contains `folded`, a case-folded text. The row's cells
  // are folded as the row comes or changes, so that a key typed in the filter only compares.
  bool RowContains(int row, const QString& folded) const;
  // The status line: the total and how many of them are silent, then the count of each device
  // type.
  QString StatusText() const;
  // How many rows are devices kept silent.
  int SilentCount() const { return silent_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  struct Row {
    DeviceRecord record;
    // The measured width of each shown column's cell.
    std::array<int, kDeviceFieldCount> widths{};
    // The shown cells case-folded, one per line, for the filter; null after the columns
    // changed, until a filter asks.
    mutable QString folded;
  };
  // The devices of one type, whose spellings may differ in case: the group shows the spelling
  // of its newest device.
  struct TypeCount {
    int count = 0;
    // Per spelling: how many, and when the newest of them came.
    std::map<QString, std::pair<int, std::uint64_t>> spellings;
    QString Shown() const;
  };

  // A hidden column's text is not kept: it would only take room.
  void DropHiddenFields(DeviceRecord& record) const;
  void ResetRows(std::vector<DeviceRecord> records);
  // A reset batch for rows that are shown: applied as the changes it stands for.
  bool MergeRows(std::vector<DeviceRecord> records);
  // The text of a shown cell.
  QString CellText(const DeviceRecord& record, DeviceField field) const;
  // Changes, removals and additions of one batch, in that order; true when there was any.
  bool ApplyRows(std::vector<std::pair<int, FeedChange>> changed, std::vector<int> removed,
                 std::vector<DeviceRecord> added);
  void RemoveRows(std::vector<int> rows);
  void AppendRows(std::vector<DeviceRecord> records);
  // Replaces the records; signals each run of neighbouring rows once.
  void ChangeRows(std::vector<std::pair<int, FeedChange>> changes);
  void Count(const DeviceRecord& record, int step);
  void CountSilent(const DeviceRecord& record, int step);
  // The cells of `fields` in the row; every shown cell without `fields`.
  void Measure(Row& row, std::optional<FieldSet> fields = std::nullopt);
  void Fold(const Row& row) const;
  // Forgets the folded cells: the columns changed.
  void DropFilterTexts();
  void Unmeasure(const Row& row, std::optional<FieldSet> fields = std::nullopt);

  SecondsClock clock_ = LocalClockSeconds;
  DeviceColumns columns_;
  std::vector<Row> rows_;
  std::unordered_map<std::string, int> rowOf_;
  // Per device type, grouped without regard to case.
  std::map<QString, TypeCount> types_;
  std::uint64_t counted_ = 0;
  int silent_ = 0;
  std::optional<QFont> measureFont_;
  std::optional<QFontMetrics> metrics_;
  ColumnWidths widths_;
};

}  // namespace lanspotter
