#pragma once

#include <cstdint>
#include <string_view>

#include "discovery/device_columns.h"

namespace lanspotter {

// The order of two non-empty values of `field`, negative, zero or positive: addresses by their
// value, software versions as dotted numbers (then their text), uptimes as durations
// ("109d" after "10d", "2d 04:05" after "2d"), temperatures as numbers, the rest as text without
// regard to case. A value that does not read as its field's kind comes after those that do.
int CompareFieldValues(DeviceField field, std::string_view a, std::string_view b);

// Whether `a` is shown before `b` in a table sorted by `field` in the given direction. Empty
// values come last in both directions: an unknown version is no oldest version.
bool SortsBefore(DeviceField field, std::string_view a, std::string_view b, bool ascending);

// The order of two LastSeen stamps by time, negative, zero or positive. A stamp keeps the low 32
// bits of the clock: two answers less than 68 years apart compare right across a wrap.
int CompareLastSeen(std::int32_t a, std::int32_t b);

}  // namespace lanspotter
