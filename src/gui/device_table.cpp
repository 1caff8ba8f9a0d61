#include "gui/device_table.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QSizePolicy>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVariant>
#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/options.h"
#include "diag/event_log.h"
#include "discovery/device_columns.h"
#include "gui/column_fit.h"
#include "gui/device_row.h"
#include "gui/window_placement.h"
#include "util/text.h"

Q_DECLARE_METATYPE(lanspotter::DeviceColumns)

namespace lanspotter {

namespace {

// The property of the table that holds the column map BuildColumns made.
constexpr char kColumnsProperty[] = "deviceColumns";

// Each address's first record in a snapshot of the registry. Rows and records are matched
// through it, and a flag per record says which have a row: a search per row made a pass over
// a thousand devices quadratic, and slower than its time budget.
std::unordered_map<std::string, std::size_t> RecordsByAddress(
    const std::vector<DeviceRecord>& records) {
  std::unordered_map<std::string, std::size_t> byAddress;
  for (std::size_t i = 0; i < records.size(); ++i) {
    byAddress.emplace(records[i].IPAddress, i);
  }
  return byAddress;
}

bool IsAscii(const std::string& bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void SetCell(QTreeWidgetItem* row, int column, const std::string& bytes) {
  // Most cells are plain ASCII and unchanged: compared as they are, without building a text.
  if (IsAscii(bytes)) {
    const QLatin1String ascii(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (row->text(column) != ascii) {
      row->setText(column, QString(ascii));
    }
    return;
  }
  const QString text = ShownText(bytes);
  if (row->text(column) != text) {
    row->setText(column, text);
  }
}

}  // namespace

QString ShownText(const std::string& bytes) {
  return QString::fromStdString(VisibleText(bytes));
}

QStringList AllColumnCaptions() {
  QStringList captions;
  const DeviceColumns all(true, true);
  for (int column = 0; column < all.Count(); ++column) {
    captions << QString::fromUtf8(FieldCaption(all.FieldAt(column)));
  }
  return captions;
}

DeviceColumns TableColumns(const QTreeWidget* table) {
  const QVariant columns = table->property(kColumnsProperty);
  return columns.isValid() ? columns.value<DeviceColumns>() : DeviceColumns();
}

void SetUpDeviceTable(QTreeWidget* table) {
  table->setRootIsDecorated(false);
  table->setItemsExpandable(false);
  table->setUniformRowHeights(true);
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setFrameShape(QFrame::NoFrame);
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  table->setSortingEnabled(false);
  // Keep the selection visible in the inactive palette too.
  QPalette palette = table->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight,
                   palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  table->setPalette(palette);

  QHeaderView* header = table->header();
  header->setStretchLastSection(true);
  header->setSectionsMovable(false);
  header->setSectionsClickable(true);
  header->setSectionResizeMode(QHeaderView::Interactive);
  QObject::connect(header, &QHeaderView::sectionClicked, table,
                   [table](int column) { SortByHeaderClick(table, column); });

  table->setColumnCount(0);
  const QStringList captions = AllColumnCaptions();
  table->setHeaderLabels(captions);
}

void SortByHeaderClick(QTreeWidget* table, int column) {
  // The header has already turned its indicator for this click (the same section reverses, a
  // new one starts at its initial order): sort as it now shows.
  QHeaderView* header = table->header();
  const Qt::SortOrder order =
      header->sortIndicatorSection() == column ? header->sortIndicatorOrder() : Qt::AscendingOrder;
  table->sortItems(column, order);
  header->setSortIndicatorShown(true);
}

void BuildColumns(QTreeWidget* table) {
  table->clear();
  // No column is sorted: the next click on any header starts ascending.
  table->header()->setSortIndicator(-1, Qt::AscendingOrder);
  table->header()->setSortIndicatorShown(false);
  table->setColumnCount(0);
  const DeviceColumns columns(CfgColUp, CfgColTemp);
  table->setProperty(kColumnsProperty, QVariant::fromValue(columns));
  for (int column = 0; column < columns.Count(); ++column) {
    AddColumn(table, QString::fromUtf8(FieldCaption(columns.FieldAt(column))));
  }
  FitColumnsToCaptions(table);
  Receivers().SetShownColumns(columns);
  Receivers().SetSyncNeeded();
}

void AddColumn(QTreeWidget* table, const QString& caption) {
  const int column = table->columnCount();
  table->setColumnCount(column + 1);
  table->headerItem()->setText(column, caption);
  // A first click on a header sorts ascending, whatever the style's habit.
  table->headerItem()->setData(column, Qt::InitialSortOrderRole,
                               static_cast<int>(Qt::AscendingOrder));
  table->header()->resizeSection(column, kDefaultColumnWidth);
}

void AddRow(const DeviceRecord& receiver, QTreeWidget* table) {
  auto* row = new DeviceRow;
  const DeviceColumns columns = TableColumns(table);
  for (int column = 0; column < columns.Count(); ++column) {
    row->setText(column, ShownText(FieldText(receiver, columns.FieldAt(column))));
  }
  table->addTopLevelItem(row);
}

int MeasureText(const QString& text, const QFont& font) {
  return QFontMetrics(font).horizontalAdvance(text) + kTextPadding;
}

void FitColumnsToCaptions(QTreeWidget* table) {
  if (!CfgAutoWidth) {
    return;
  }
  int sum = 0;
  for (int column = 0; column < table->columnCount(); ++column) {
    const int width = MeasureText(table->headerItem()->text(column), table->font());
    table->header()->resizeSection(column, width);
    // The stretched last column reports the stretch, not the fit; count what was set.
    sum += width;
  }
  SetOuterWidth(table->window(), sum + kTextPadding);
}

void FitColumnsToContent(QTreeWidget* table) {
  if (!CfgAutoWidth) {
    return;
  }
  if (table->topLevelItemCount() == 0) {
    FitColumnsToCaptions(table);
    return;
  }
  const DeviceColumns columns = TableColumns(table);
  const std::vector<int> widest = WidestCells(table, columns.Count());
  int sum = 0;
  for (int column = 0; column < columns.Count(); ++column) {
    table->header()->resizeSection(column, widest[static_cast<std::size_t>(column)]);
    sum += widest[static_cast<std::size_t>(column)];
  }
  SetOuterWidth(table->window(), sum + kTextPadding);
}

void SyncTable(QTreeWidget* table, QStatusBar* statusBar) {
  // The records and the clearing of SyncNeeded come in one step: a change the listener makes
  // meanwhile sets the flag again and is picked up by the next pass.
  const std::optional<std::vector<DeviceRecord>> records = Receivers().TakeForSync();
  if (!records) {
    return;
  }
  if (records->empty()) {
    // Stays due until a device is known.
    Receivers().SetSyncNeeded();
    if (table->topLevelItemCount() > 0) {
      table->clear();
    }
    UpdateStatusLine(table, statusBar);
    return;
  }

  LogEvent(LogLevel::Info, "sync", "syncing");
  table->setUpdatesEnabled(false);
  const DeviceColumns columns = TableColumns(table);
  const auto byAddress = RecordsByAddress(*records);
  std::vector<bool> hasRow(records->size(), false);
  for (int i = table->topLevelItemCount() - 1; i >= 0; --i) {
    QTreeWidgetItem* row = table->topLevelItem(i);
    const QString address = row->text(kIpColumn);
    const auto found = byAddress.find(address.toStdString());
    if (found == byAddress.end()) {
      delete table->takeTopLevelItem(i);
      continue;
    }
    hasRow[found->second] = true;
    const DeviceRecord& record = (*records)[found->second];
    // The address is the row's key and already matches.
    for (int column = 0; column < columns.Count(); ++column) {
      const DeviceField field = columns.FieldAt(column);
      if (field != DeviceField::IPAddress) {
        SetCell(row, column, FieldText(record, field));
      }
    }
  }
  for (std::size_t i = 0; i < records->size(); ++i) {
    const DeviceRecord& record = (*records)[i];
    // A second record of an address (the registry keeps them unique) gets no row of its own.
    if (!hasRow[i] && byAddress.at(record.IPAddress) == i) {
      AddRow(record, table);
      hasRow[i] = true;
    }
  }
  FitColumnsToContent(table);
  table->setUpdatesEnabled(true);
  UpdateStatusLine(table, statusBar);
}

void UpdateStatusLine(QTreeWidget* table, QStatusBar* statusBar) {
  struct TypeCount {
    QString type;
    int count;
    QString SortKey() const { return type + "=" + QString::number(count); }
  };
  std::vector<TypeCount> entries;
  for (int i = 0; i < table->topLevelItemCount(); ++i) {
    const QString type = table->topLevelItem(i)->text(0);
    auto known = std::find_if(entries.begin(), entries.end(), [&](const TypeCount& entry) {
      return QString::compare(entry.type, type, Qt::CaseInsensitive) == 0;
    });
    if (known != entries.end()) {
      known->type = type;
      ++known->count;
      continue;
    }
    entries.push_back({type, 1});
    std::stable_sort(entries.begin(), entries.end(), [](const TypeCount& a, const TypeCount& b) {
      return QString::compare(a.SortKey(), b.SortKey(), Qt::CaseInsensitive) < 0;
    });
  }
  QString text = " Total: " + QString::number(table->topLevelItemCount());
  for (const TypeCount& entry : entries) {
    text += "   " + entry.type + ": " + QString::number(entry.count);
  }
  QLabel* label = StatusLineLabel(statusBar);
  if (label->text() != text) {
    label->setText(text);
  }
}

QLabel* StatusLineLabel(QStatusBar* statusBar) {
  if (auto* label = statusBar->findChild<QLabel*>("StatusLine")) {
    return label;
  }
  auto* label = new QLabel(statusBar);
  label->setObjectName("StatusLine");
  // A long status text must not hold the window wider than the table's fit.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusBar->addPermanentWidget(label, 1);
  return label;
}

}  // namespace lanspotter
