#pragma once

#include <QList>

class QTreeWidget;
class QTreeWidgetItem;

namespace lanspotter {

// The selected rows, top to bottom as currently shown.
QList<QTreeWidgetItem*> SelectedRowsInOrder(QTreeWidget* table);

// More pages than this are opened at once only after the user said yes.
inline constexpr int kPagesWithoutQuestion = 10;

void CopySelectedIPs(QTreeWidget* table);
void OpenSelectedByIP(QTreeWidget* table);
void OpenSelectedByHostname(QTreeWidget* table);
void SelectAllRows(QTreeWidget* table);

// The column hit test of a mouse press at `x` (table client pixels): whether the column under
// it is "Hostname". A press right of the last column hits the last column.
bool HostnameColumnHit(QTreeWidget* table, int x);

// The double click: opens the selected rows by host name when the last press was on the
// "Hostname" column, else by IP address; nothing without a selection.
void OpenOnDoubleClick(QTreeWidget* table, bool hostnameColumnClicked);

}  // namespace lanspotter
