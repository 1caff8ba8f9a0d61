#pragma once

#include <vector>

class QTreeWidget;

namespace lanspotter {

// The widest cell of each of the table's first `columns` columns as MeasureText gives it in
// the table's font, and at least kDefaultColumnWidth. Device rows keep their cells' widths, so
// only the cells that are new or whose text changed since the last call are measured; the
// result is the same as measuring every cell. Widths kept under another font are dropped.
std::vector<int> WidestCells(QTreeWidget* table, int columns);

}  // namespace lanspotter
