#pragma once

#include <QModelIndexList>
#include <QStringList>

class QAbstractItemView;

namespace lanspotter {

class DeviceRegistry;

// The selected rows, top to bottom as currently shown (one index per row, first column).
QModelIndexList SelectedRowsInOrder(const QAbstractItemView* view);
// Their IP addresses, in that order.
QStringList SelectedAddresses(const QAbstractItemView* view);

// More pages than this are opened at once only after the user said yes.
inline constexpr int kPagesWithoutQuestion = 10;

// Copies to the clipboard, and to the primary selection where the desktop has one.
void CopySelectedIPs(QAbstractItemView* view);
// The selected rows' cells of the column with this caption, comma separated.
void CopySelectedColumn(QAbstractItemView* view, const QString& caption);
// The selected rows as shown: a line of the captions, then one line per row, tab separated.
void CopySelectedRows(QAbstractItemView* view);
void OpenSelectedByIP(QAbstractItemView* view);
// The host names are the registry's: a device that has left meanwhile is not opened.
void OpenSelectedByHostname(QAbstractItemView* view, const DeviceRegistry& registry);
void SelectAllRows(QAbstractItemView* view);

// Whether `index` lies in the "Hostname" column.
bool IsHostnameColumn(const QModelIndex& index);

// A double click or Enter on `index`: opens the selected rows by host name when it is in the
// "Hostname" column, else by IP address; nothing without a selection.
void OpenFromIndex(QAbstractItemView* view, const DeviceRegistry& registry,
                   const QModelIndex& index);

}  // namespace lanspotter
