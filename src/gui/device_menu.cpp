#include "gui/device_menu.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QMenu>

#include "gui/table_actions.h"

namespace lanspotter {

QMenu* PopUpDeviceMenu(QAbstractItemView* view, const DeviceRegistry& registry,
                       const QPoint& globalPos, HistoryOpener history) {
  if (!view->selectionModel()->hasSelection()) {
    return nullptr;
  }
  auto* menu = new QMenu(view);
  menu->setObjectName("deviceMenu");
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const auto add = [menu](const char* name, const QString& caption, auto handler) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    QObject::connect(action, &QAction::triggered, menu, handler);
  };
  add("openByAddressItem", "&Open by IP address", [view] { OpenSelectedByIP(view); });
  add("openByHostNameItem", "Open by &host name",
      [view, &registry] { OpenSelectedByHostname(view, registry); });
  menu->addSeparator();
  add("copyAddressesItem", "&Copy IP address(es)", [view] { CopySelectedIPs(view); });
  add("copyHostNamesItem", "Copy host &name(s)", [view] { CopySelectedColumn(view, "Hostname"); });
  add("copyMacAddressesItem", "Copy &MAC address(es)",
      [view] { CopySelectedColumn(view, "MAC-Address"); });
  add("copyRowsItem", "Copy &row(s)", [view] { CopySelectedRows(view); });
  if (history) {
    menu->addSeparator();
    // The row the menu was opened on: the current one (a right click makes it so).
    const QPersistentModelIndex row = view->currentIndex();
    add("historyItem", "Hi&story\u2026", [history = std::move(history), row] {
      if (row.isValid()) {
        history(row);
      }
    });
  }
  menu->popup(globalPos);
  return menu;
}

}  // namespace lanspotter
