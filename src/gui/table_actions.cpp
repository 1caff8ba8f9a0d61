#include "gui/table_actions.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>

#include "diag/event_log.h"
#include "discovery/receiver.h"
#include "gui/device_row.h"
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
std::optional<std::string> RegisteredHostname(const QString& ipAddress) {
  const std::string key = ipAddress.toStdString();
  for (const DeviceRecord& record : Receivers().Snapshot()) {
    if (record.IPAddress == key) {
      return record.Hostname;
    }
  }
  return std::nullopt;
}

}  // namespace

QList<QTreeWidgetItem*> SelectedRowsInOrder(QTreeWidget* table) {
  QList<QTreeWidgetItem*> rows;
  for (int i = 0; i < table->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = table->topLevelItem(i);
    if (row->isSelected()) {
      rows << row;
    }
  }
  return rows;
}

void CopySelectedIPs(QTreeWidget* table) {
  const QList<QTreeWidgetItem*> rows = SelectedRowsInOrder(table);
  if (rows.isEmpty()) {
    return;
  }
  QStringList addresses;
  for (const QTreeWidgetItem* row : rows) {
    addresses << row->text(kIpColumn);
  }
  const QString text = addresses.join(u',');
  QGuiApplication::clipboard()->setText(text);
  LogEvent(LogLevel::Info, "CopyToClipboard", text.toStdString());
}

void OpenSelectedByIP(QTreeWidget* table) {
  const QList<QTreeWidgetItem*> rows = SelectedRowsInOrder(table);
  if (!MayOpenPages(table->window(), rows.size())) {
    return;
  }
  for (const QTreeWidgetItem* row : rows) {
    OpenPage(row->text(kIpColumn));
  }
}

void OpenSelectedByHostname(QTreeWidget* table) {
  const QList<QTreeWidgetItem*> rows = SelectedRowsInOrder(table);
  if (!MayOpenPages(table->window(), rows.size())) {
    return;
  }
  for (const QTreeWidgetItem* row : rows) {
    const std::optional<std::string> hostname = RegisteredHostname(row->text(kIpColumn));
    if (!hostname) {
      ShowMessage(table->window(), "hostname not available, use ip instead");
      continue;
    }
    // Only a proper DNS name goes into the address; "n/a", an empty name and anything a device
    // could use to point the browser elsewhere are refused alike, saying why.
    const AddressHost address = HostForAddress(*hostname);
    if (!address.fault.empty()) {
      ShowMessage(table->window(), "invalid hostname, use ip instead: " +
                                       QString::fromStdString(address.fault) + ".");
      continue;
    }
    OpenPage(address.host);
  }
}

void SelectAllRows(QTreeWidget* table) {
  if (table->topLevelItemCount() == 0) {
    return;
  }
  table->setUpdatesEnabled(false);
  table->selectAll();
  table->setUpdatesEnabled(true);
}

bool HostnameColumnHit(QTreeWidget* table, int x) {
  const QHeaderView* header = table->header();
  const int columns = table->columnCount();
  if (columns == 0) {
    return false;
  }
  int hit = header->logicalIndex(columns - 1);
  int left = 0;
  for (int visual = 0; visual < columns; ++visual) {
    const int column = header->logicalIndex(visual);
    const int width = header->sectionSize(column);
    if (x >= left && x < left + width) {
      hit = column;
      break;
    }
    left += width;
  }
  return table->headerItem()->text(hit) == "Hostname";
}

void OpenOnDoubleClick(QTreeWidget* table, bool hostnameColumnClicked) {
  if (SelectedRowsInOrder(table).isEmpty()) {
    return;
  }
  if (hostnameColumnClicked) {
    OpenSelectedByHostname(table);
  } else {
    OpenSelectedByIP(table);
  }
}

}  // namespace lanspotter
