#include "table/device_table.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QSet>
#include <QSizePolicy>
#include <QStatusBar>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/window_placement.h"
#include "config/options.h"
#include "diag/event_log.h"
#include "table/device_row.h"
#include "util/text.h"

namespace lanspotter {

namespace {

// Each address's first record in a snapshot of the registry. Rows and records are matched
// through it and through a set of the shown addresses: a search per row made a pass over a
// thousand devices quadratic, and slower than its time budget.
std::unordered_map<std::string, std::size_t> RecordsByAddress(
    const std::vector<TReceiver>& records) {
  std::unordered_map<std::string, std::size_t> byAddress;
  for (std::size_t i = 0; i < records.size(); ++i) {
    byAddress.emplace(records[i].IPAddress, i);
  }
  return byAddress;
}

void SetCell(QTreeWidgetItem* row, int column, const std::string& bytes) {
  const QString text = ShownText(bytes);
  if (row->text(column) != text) {
    row->setText(column, text);
  }
}

}  // namespace

QString ShownText(const std::string& bytes) {
  return QString::fromStdString(DisplayText(bytes));
}

QStringList AllColumnCaptions() {
  return {"Device Type", "IP-Address", "Hostname",   "Software-Version",
          "MAC-Address", "Uptime",     "Temperature"};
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
  AddColumn(table, "Device Type");
  AddColumn(table, "IP-Address");
  AddColumn(table, "Hostname");
  AddColumn(table, "Software-Version");
  AddColumn(table, "MAC-Address");
  if (CfgColUp) {
    AddColumn(table, "Uptime");
  }
  if (CfgColTemp) {
    AddColumn(table, "Temperature");
  }
  FitColumnsToCaptions(table);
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

void AddRow(const TReceiver& receiver, QTreeWidget* table) {
  auto* row = new DeviceRow;
  QStringList cells = {ShownText(receiver.DeviceType), ShownText(receiver.IPAddress),
                       ShownText(receiver.Hostname), ShownText(receiver.SoftwareVersion),
                       ShownText(receiver.MACAddress)};
  if (CfgColUp) {
    cells << ShownText(receiver.Uptime);
  }
  if (CfgColTemp) {
    cells << ShownText(receiver.Temperature);
  }
  for (int column = 0; column < cells.size(); ++column) {
    row->setText(column, cells[column]);
  }
  table->addTopLevelItem(row);
}

int FindRow(const QString& ipAddress, QTreeWidget* table) {
  for (int i = 0; i < table->topLevelItemCount(); ++i) {
    if (table->topLevelItem(i)->text(kIpColumn) == ipAddress) {
      return i;
    }
  }
  return -1;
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
  const bool up = CfgColUp;
  const bool temp = CfgColTemp;
  // Device Type, IP-Address, Hostname, Software-Version, MAC-Address, Uptime, Temperature.
  std::array<int, 7> maxima;
  maxima.fill(kDefaultColumnWidth);
  const QFont font = table->font();
  for (int i = 0; i < table->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = table->topLevelItem(i);
    for (int column = 0; column < 5; ++column) {
      maxima[column] = std::max(maxima[column], MeasureText(row->text(column), font));
    }
    if (up) {
      maxima[5] = std::max(maxima[5], MeasureText(row->text(5), font));
    }
    if (temp) {
      maxima[6] = std::max(maxima[6], MeasureText(row->text(up ? 6 : 5), font));
    }
  }
  int sum = 0;
  for (int column = 0; column < 5; ++column) {
    table->header()->resizeSection(column, maxima[column]);
    sum += maxima[column];
  }
  if (up) {
    table->header()->resizeSection(5, maxima[5]);
    sum += maxima[5];
  }
  if (temp) {
    table->header()->resizeSection(up ? 6 : 5, maxima[6]);
    sum += maxima[6];
  }
  SetOuterWidth(table->window(), sum + kTextPadding);
}

void SyncTable(QTreeWidget* table, QStatusBar* statusBar) {
  // The records and the clearing of SyncNeeded come in one step: a change the listener makes
  // meanwhile sets the flag again and is picked up by the next pass.
  const std::optional<std::vector<TReceiver>> records = Receivers().TakeForSync();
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
  const bool up = CfgColUp;
  const bool temp = CfgColTemp;
  const auto byAddress = RecordsByAddress(*records);
  QSet<QString> shown;
  for (int i = table->topLevelItemCount() - 1; i >= 0; --i) {
    QTreeWidgetItem* row = table->topLevelItem(i);
    const QString address = row->text(kIpColumn);
    const auto found = byAddress.find(address.toStdString());
    if (found == byAddress.end()) {
      delete table->takeTopLevelItem(i);
      continue;
    }
    shown.insert(address);
    const TReceiver& record = (*records)[found->second];
    SetCell(row, 0, record.DeviceType);
    SetCell(row, 2, record.Hostname);
    SetCell(row, 3, record.SoftwareVersion);
    SetCell(row, 4, record.MACAddress);
    if (up) {
      SetCell(row, 5, record.Uptime);
    }
    if (temp) {
      SetCell(row, up ? 6 : 5, record.Temperature);
    }
  }
  for (const TReceiver& record : *records) {
    const QString address = ShownText(record.IPAddress);
    if (!shown.contains(address)) {
      AddRow(record, table);
      shown.insert(address);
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
