// The content fit keeps the widest cell of each column as rows come, change and go. After any
// sequence of passes the columns and the window must be exactly what measuring every cell
// anew gives.
#include <QFont>
#include <QHeaderView>
#include <algorithm>

#include "gui/column_fit.h"
#include "gui_fixture.h"

namespace lanspotter::test {
namespace {

using ColumnFit = GuiTest;

enum class Op {
  Merge,   // adds the device, or changes its fields
  Remove,  // takes the device out of the registry
  Font,    // gives the table a font of `size` pixels
  Sort,    // a click on the header of column `size`
};

struct Step {
  Op op;
  std::string ip;
  std::string type = "A";
  std::string host = "h";
  std::string version = "1";
  std::string temperature = "40";
  int size = 0;
};

const std::string kLong = "a-rather-long-host-name.of-the.receiver-on.the.roof";
const std::string kMiddle = "rx-roof-antenna-north";

// Widths that a measure of every cell gives: per column the widest text, at least 100 and at
// least the caption's room.
std::vector<int> FullMeasure(QTreeView* table) {
  std::vector<int> widths;
  for (int column = 0; column < ColumnCount(table); ++column) {
    widths.push_back(std::max(kDefaultColumnWidth, CaptionWidth(table->header(), column)));
  }
  for (int i = 0; i < RowCount(table); ++i) {
    for (int column = 0; column < ColumnCount(table); ++column) {
      int& width = widths[static_cast<std::size_t>(column)];
      width = std::max(width, MeasureText(Cell(table, i, column), table->font()));
    }
  }
  return widths;
}

void Apply(const Step& step, DeviceRegistry& registry, TableHost& host) {
  switch (step.op) {
    case Op::Merge: {
      DeviceRecord device = Device(step.ip, step.type, step.host, step.version);
      device.Temperature = step.temperature;
      registry.MergeReceiver(device);
      break;
    }
    case Op::Remove:
      registry.DeleteReceiver(registry.FindReceiver(step.ip));
      break;
    case Op::Font: {
      QFont font = host.table->font();
      font.setPixelSize(step.size);
      host.table->setFont(font);
      break;
    }
    case Op::Sort:
      host.table->sortByColumn(step.size, Qt::AscendingOrder);
      break;
  }
}

TEST_F(ColumnFit, WidthsAfterEveryPassEqualAFullMeasure) {
  const struct {
    const char* name;
    bool temperature;
    std::vector<Step> steps;
  } cases[] = {
      {"the widest cell shrinks",
       false,
       {{Op::Merge, "10.0.0.1", "A", kLong},
        {Op::Merge, "10.0.0.2", "A", kMiddle},
        {Op::Merge, "10.0.0.1", "A", "short"}}},
      {"the row holding the widest cell goes",
       false,
       {{Op::Merge, "10.0.0.1", "RX-300 with a long type name"},
        {Op::Merge, "10.0.0.2", "MicroRX mid type"},
        {Op::Merge, "10.0.0.3"},
        {Op::Remove, "10.0.0.1"},
        {Op::Remove, "10.0.0.2"}}},
      {"two cells share the widest width and shrink one after the other",
       false,
       {{Op::Merge, "10.0.0.1", "A", kMiddle},
        {Op::Merge, "10.0.0.2", "A", kMiddle},
        {Op::Merge, "10.0.0.1", "A", "short"},
        {Op::Merge, "10.0.0.2", "A", "short"}}},
      {"a cell grows past the widest, then every cell falls below the default",
       false,
       {{Op::Merge, "10.0.0.1", "A", "h", "1.0.0"},
        {Op::Merge, "10.0.0.2", "A", "h", "1.0.0-build.2026-12-01.nightly+debug"},
        {Op::Merge, "10.0.0.2", "A", "h", "1"},
        {Op::Merge, "10.0.0.1", "A", "h", "1"}}},
      {"rows sorted by a header click between passes",
       false,
       {{Op::Merge, "10.0.0.3", "C", kMiddle},
        {Op::Merge, "10.0.0.1", "B", kLong},
        {Op::Merge, "10.0.0.2", "A", "h"},
        {Op::Sort, "", "", "", "", "", 2},
        {Op::Remove, "10.0.0.1"},
        {Op::Merge, "10.0.0.3", "C", "short"},
        {Op::Merge, "10.0.0.4", "D", kMiddle + "-2"}}},
      {"the table's font changes",
       false,
       {{Op::Merge, "10.0.0.1", "A", kMiddle},
        {Op::Merge, "10.0.0.2", "B", kLong},
        {Op::Font, "", "", "", "", "", 22},
        {Op::Merge, "10.0.0.2", "B", kLong, "2"},
        {Op::Font, "", "", "", "", "", 9},
        {Op::Merge, "10.0.0.3"}}},
      {"the Temperature column, its widest cell changed and removed",
       true,
       {{Op::Merge, "10.0.0.1", "A", "h", "1", "41.5 degrees Celsius at the antenna mast"},
        {Op::Merge, "10.0.0.2", "A", "h", "1", "38.0 degrees Celsius in the cabinet"},
        {Op::Merge, "10.0.0.1", "A", "h", "1", "41.5"},
        {Op::Remove, "10.0.0.2"}}},
  };
  for (const auto& c : cases) {
    StartAfresh();
    TableHost host(Registry(), WithColumns(false, c.temperature));
    for (std::size_t s = 0; s < c.steps.size(); ++s) {
      Apply(c.steps[s], Registry(), host);
      if (c.steps[s].op == Op::Font) {
        // A font alone makes no pass due; the next change does, and is checked.
        continue;
      }
      host.Sync();
      const std::vector<int> expected = FullMeasure(host.table);
      ASSERT_EQ(ColumnCount(host.table), c.temperature ? 6 : 5);
      // The last column stretches to the table's edge; the window's width counts its fit.
      for (int column = 0; column + 1 < ColumnCount(host.table); ++column) {
        EXPECT_EQ(host.table->header()->sectionSize(column),
                  expected[static_cast<std::size_t>(column)])
            << c.name << ", step " << s << ", column " << column;
      }
      int sum = 0;
      for (const int width : expected) {
        sum += width;
      }
      EXPECT_EQ(host.window.frameGeometry().width(), sum + kTextPadding)
          << c.name << ", step " << s;
    }
  }
}

}  // namespace
}  // namespace lanspotter::test
