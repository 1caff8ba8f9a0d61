#include "gui/table_actions.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QTreeView>
#include <QUrl>
#include <algorithm>

#include "diag/event_log.h"
#include "discovery/receiver.h"
#include "gui/device_table.h"
#include "gui/message_box.h"
#include "util/host_name.h"
#include "util/text.h"
#include "util/web_address.h"

namespace lanspotter {

namespace {

void OpenPage(const QString& host) {
  // The browser's success is not reported.
  QDesktopServices::openUrl(QUrl(QString::fromStdString(DevicePage(host.toStdString()))));
}

// Many pages at once are most likely a slip (Ctrl+A, then F9): the user confirms them first.
bool MayOpenPages(QWidget* window, qsizetype count) {
  return count <= kPagesWithoutQuestion ||
         AskQuestion(window, "Open " + QString::number(count) + " web pages?");
}

// The host as it goes into the address: a name in other scripts in its ASCII (IDNA) form, as
// browsers send it; or, when no browser could open it, why not.
struct AddressHost {
  QString host;
  std::string fault;
};

AddressHost HostForAddress(const std::string& hostname) {
  if (!std::all_of(hostname.begin(), hostname.end(),
                   [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    if (std::string fault = ForbiddenAsciiInHostName(hostname); !fault.empty()) {
      return {{}, fault};
    }
    // The name as the table shows it: UTF-8, or else Latin-1.
    const QByteArray ace = QUrl::toAce(QString::fromStdString(DisplayText(hostname)));
    if (ace.isEmpty()) {
      // The name's shape (empty or long parts, hyphens) is most likely why; its characters
      // past ASCII stand in as letters to find it.
      std::string shape = hostname;
      std::replace_if(
          shape.begin(), shape.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; },
          'a');
      std::string fault = HostNameFault(shape);
      return {{}, fault.empty() ? "it has no ASCII form that a web address could hold" : fault};
    }
    return {QString::fromLatin1(ace), HostNameFault(ace.toStdString())};
  }
  return {QString::fromStdString(hostname), HostNameFault(hostname)};
}

// The host name of the registry record with this address; nothing when the device has left.
std::optional<std::string> RegisteredHostname(const DeviceRegistry& registry,
                                              const QString& ipAddress) {
  const std::string key = ipAddress.toStdString();
  for (const DeviceRecord& record : registry.Snapshot()) {
    if (record.IPAddress == key) {
      return record.Hostname;
    }
  }
  return std::nullopt;
}

void CopyText(const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(text);
  if (clipboard->supportsSelection()) {
    clipboard->setText(text, QClipboard::Selection);
  }
  LogEvent(LogLevel::Info, "CopyToClipboard", text.toStdString());
}

}  // namespace

QModelIndexList SelectedRowsInOrder(const QAbstractItemView* view) {
  QModelIndexList rows = view->selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  return rows;
}

QStringList SelectedAddresses(const QAbstractItemView* view) {
  QStringList addresses;
  for (const QModelIndex& row : SelectedRowsInOrder(view)) {
    addresses << row.siblingAtColumn(kIpColumn).data().toString();
  }
  return addresses;
}

void CopySelectedIPs(QAbstractItemView* view) {
  CopySelectedColumn(view, view->model()->headerData(kIpColumn, Qt::Horizontal).toString());
}

void CopySelectedColumn(QAbstractItemView* view, const QString& caption) {
  const QAbstractItemModel* model = view->model();
  int column = 0;
  while (column < model->columnCount() &&
         model->headerData(column, Qt::Horizontal).toString() != caption) {
    ++column;
  }
  QStringList cells;
  for (const QModelIndex& row : SelectedRowsInOrder(view)) {
    cells << row.siblingAtColumn(column).data().toString();
  }
  if (column < model->columnCount() && !cells.isEmpty()) {
    CopyText(cells.join(u','));
  }
}

void CopySelectedRows(QAbstractItemView* view) {
  const QModelIndexList rows = SelectedRowsInOrder(view);
  if (rows.isEmpty()) {
    return;
  }
  const QAbstractItemModel* model = view->model();
  // The columns the user sees: a column hidden in the header is left out.
  const auto* tree = qobject_cast<const QTreeView*>(view);
  QList<int> columns;
  for (int column = 0; column < model->columnCount(); ++column) {
    if (tree == nullptr || !tree->isColumnHidden(column)) {
      columns << column;
    }
  }
  QStringList lines;
  QStringList captions;
  for (int column : columns) {
    captions << model->headerData(column, Qt::Horizontal).toString();
  }
  lines << captions.join(u'\t');
  for (const QModelIndex& row : rows) {
    QStringList cells;
    for (int column : columns) {
      // A tab or line break inside a cell would shift the columns or split the row.
      QString cell = row.siblingAtColumn(column).data().toString();
      for (QChar& c : cell) {
        if (c == u'\t' || c == u'\r' || c == u'\n') {
          c = u' ';
        }
      }
      cells << cell;
    }
    lines << cells.join(u'\t');
  }
  CopyText(lines.join(u'\n') + u'\n');
}

void OpenSelectedByIP(QAbstractItemView* view) {
  const QStringList addresses = SelectedAddresses(view);
  if (!MayOpenPages(view->window(), addresses.size())) {
    return;
  }
  for (const QString& address : addresses) {
    OpenPage(address);
  }
}

void OpenSelectedByHostname(QAbstractItemView* view, const DeviceRegistry& registry) {
  const QStringList addresses = SelectedAddresses(view);
  if (!MayOpenPages(view->window(), addresses.size())) {
    return;
  }
  for (const QString& ip : addresses) {
    const std::optional<std::string> hostname = RegisteredHostname(registry, ip);
    if (!hostname) {
      ShowMessage(view->window(), "Host name not available; use the IP address instead.",
                  MessageKind::Refusal);
      continue;
    }
    // Only a proper DNS name goes into the address; "n/a", an empty name and anything a device
    // could use to point the browser elsewhere are refused alike, saying why.
    const AddressHost address = HostForAddress(*hostname);
    if (!address.fault.empty()) {
      ShowMessage(view->window(),
                  "Invalid host name; use the IP address instead: " +
                      QString::fromStdString(address.fault) + ".",
                  MessageKind::Refusal);
      continue;
    }
    OpenPage(address.host);
  }
}

void SelectAllRows(QAbstractItemView* view) {
  if (view->model() == nullptr || view->model()->rowCount() == 0) {
    return;
  }
  view->selectAll();
}

bool IsHostnameColumn(const QModelIndex& index) {
  return index.isValid() &&
         index.model()->headerData(index.column(), Qt::Horizontal).toString() == "Hostname";
}

void OpenFromIndex(QAbstractItemView* view, const DeviceRegistry& registry,
                   const QModelIndex& index) {
  if (!view->selectionModel()->hasSelection()) {
    return;
  }
  if (IsHostnameColumn(index)) {
    OpenSelectedByHostname(view, registry);
  } else {
    OpenSelectedByIP(view);
  }
}

}  // namespace lanspotter
