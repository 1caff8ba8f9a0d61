#include "gui/column_chooser.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>

#include "config/table_layout.h"
#include "gui/device_header.h"
#include "gui/device_table.h"
#include "gui/device_table_model.h"
#include "gui/device_view.h"

namespace lanspotter {

void FillColumnMenu(QMenu* menu, DeviceTable* table) {
  menu->clear();
  for (std::size_t index = 0; index < kDeviceFieldCount; ++index) {
    const auto field = static_cast<DeviceField>(index);
    QAction* action = menu->addAction(QString::fromUtf8(FieldCaption(field)));
    action->setObjectName(QString("column") + QString::fromUtf8(kTableFieldKeys[index]));
    action->setCheckable(true);
    action->setChecked(table->ShowsColumn(field));
    // The IP address is the row's key: always there.
    action->setEnabled(field != DeviceField::IPAddress);
    QObject::connect(action, &QAction::toggled, table,
                     [table, field](bool checked) { table->ShowColumn(field, checked); });
  }
}

QMenu* PopUpColumnChooser(DeviceTable* table, const QPoint& globalPos) {
  auto* menu = new QMenu(table->View()->header());
  menu->setObjectName("columnMenu");
  menu->setAttribute(Qt::WA_DeleteOnClose);
  FillColumnMenu(menu, table);
  menu->popup(globalPos);
  return menu;
}

void InstallColumnChooser(DeviceTable* table) {
  QObject::connect(table->View()->Header(), &DeviceHeader::columnMenuRequested, table,
                   [table](const QPoint& place) { PopUpColumnChooser(table, place); });
}

}  // namespace lanspotter
