#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include "discovery/device_columns.h"
#include "discovery/receiver.h"

class QLabel;
class QStatusBar;
class QTreeWidget;

namespace lanspotter {

// Width a new column gets, and the lower bound of every fitted column.
inline constexpr int kDefaultColumnWidth = 100;
// Room added to every measured text, and to the sum of the columns for the window width.
inline constexpr int kTextPadding = 30;

// The seven captions a freshly laid out table shows until BuildColumns replaces them.
QStringList AllColumnCaptions();

// The settings of the table control: read only, whole-row multi-selection that stays visible
// without focus, vertical scroll bar only, last column stretched, sorting only on header click.
void SetUpDeviceTable(QTreeWidget* table);

// A click on the header of `column`: sorts once by it, ascending on the first click, reversed on
// each further click on the same header. The header turns its own indicator before this runs;
// the order is read from there.
void SortByHeaderClick(QTreeWidget* table, int column);

// Lays out the columns the settings ask for, keeps their map on the table and tells the
// registry which fields are shown.
void BuildColumns(QTreeWidget* table);
// The column map the last BuildColumns made; the five fixed columns before the first.
DeviceColumns TableColumns(const QTreeWidget* table);
void AddColumn(QTreeWidget* table, const QString& caption);
void AddRow(const DeviceRecord& receiver, QTreeWidget* table);
int MeasureText(const QString& text, const QFont& font);
void FitColumnsToCaptions(QTreeWidget* table);
void FitColumnsToContent(QTreeWidget* table);
void SyncTable(QTreeWidget* table, QStatusBar* statusBar);
void UpdateStatusLine(QTreeWidget* table, QStatusBar* statusBar);

// The status bar's text. It lives in a permanent label, which menu status tips do not wipe.
QLabel* StatusLineLabel(QStatusBar* statusBar);

// A device text as shown: UTF-8 where valid, otherwise Latin-1.
QString ShownText(const std::string& bytes);

}  // namespace lanspotter
