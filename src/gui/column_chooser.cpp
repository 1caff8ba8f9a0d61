#include "gui/column_chooser.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>

#include "config/options.h"
#include "config/table_layout.h"
#include "gui/device_table.h"
#include "gui/device_view.h"

namespace lanspotter {

namespace {

bool IsShown(const DeviceTable* table, DeviceField field) {
  switch (field) {
    case DeviceField::Uptime:
      return CfgColUp;
    case DeviceField::Temperature:
      return CfgColTemp;
    case DeviceField::LastSeen:
      return table->ShowsLastSeen();
    default:
      return true;
  }
}

void Show(DeviceTable* table, DeviceField field, bool shown) {
  switch (field) {
    case DeviceField::Uptime:
      CfgColUp = shown;
      table->UpdateColumns();
      break;
    case DeviceField::Temperature:
      CfgColTemp = shown;
      table->UpdateColumns();
      break;
    case DeviceField::LastSeen:
      table->ShowLastSeen(shown);
      break;
    default:
      break;
  }
}

bool IsOptional(DeviceField field) {
  return field == DeviceField::Uptime || field == DeviceField::Temperature ||
         field == DeviceField::LastSeen;
}

}  // namespace

QMenu* PopUpColumnChooser(DeviceTable* table, const QPoint& globalPos) {
  auto* menu = new QMenu(table->View()->header());
  menu->setObjectName("columnMenu");
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (std::size_t index = 0; index < kDeviceFieldCount; ++index) {
    const auto field = static_cast<DeviceField>(index);
    QAction* action = menu->addAction(QString::fromUtf8(FieldCaption(field)));
    action->setObjectName(QString("column") + QString::fromUtf8(kTableFieldKeys[index]));
    action->setCheckable(true);
    action->setChecked(IsShown(table, field));
    action->setEnabled(IsOptional(field));
    QObject::connect(action, &QAction::toggled, table,
                     [table, field](bool checked) { Show(table, field, checked); });
  }
  menu->popup(globalPos);
  return menu;
}

void InstallColumnChooser(DeviceTable* table) {
  QHeaderView* header = table->View()->header();
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(header, &QHeaderView::customContextMenuRequested, table,
                   [table, header](const QPoint& place) {
                     PopUpColumnChooser(table, header->viewport()->mapToGlobal(place));
                   });
}

}  // namespace lanspotter
