#pragma once

class QMenu;
class QPoint;

namespace lanspotter {

class DeviceTable;

// A right click on the table's header, or the Menu key or Shift+F10 on it, opens a check list of
// its columns: IP-Address checked and disabled, the other four always-present ones as the user hid
// them, Uptime and Temperature as their settings are (switching one here switches that setting),
// and Last Seen.
void InstallColumnChooser(DeviceTable* table);

// Fills `menu` with the check list, as it is now (View › Columns).
void FillColumnMenu(QMenu* menu, DeviceTable* table);

// The check list, opened at `globalPos`; it deletes itself when closed.
QMenu* PopUpColumnChooser(DeviceTable* table, const QPoint& globalPos);

}  // namespace lanspotter
