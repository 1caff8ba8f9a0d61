#pragma once

#include "discovery/device_columns.h"
#include "discovery/device_record.h"

namespace lanspotter {

// The order of two records by `field`, negative, zero or positive, from the values the registry
// read from their texts (DeviceValues): addresses by their value, software versions by their
// parts ("1.10" after "1.9"), uptimes as durations ("109d" after "10d"), temperatures as
// numbers, MAC addresses by their 48 bits, Last Seen by the time of the answer; the rest as text
// without regard to case. A text that does not read as its field's kind ("hot", "nan") comes
// after those that do, ordered as text. Every field's order is a strict weak order, whatever
// the devices send.
int CompareFields(DeviceField field, const DeviceRecord& a, const DeviceRecord& b);

// Whether `a` is shown before `b` in a table sorted by `field` in the given direction. Empty
// texts come last in both directions: an unknown version is no oldest version.
bool SortsBefore(DeviceField field, const DeviceRecord& a, const DeviceRecord& b, bool ascending);

}  // namespace lanspotter
