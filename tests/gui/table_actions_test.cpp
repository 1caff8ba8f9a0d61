#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>

#include "gui/table_actions.h"
#include "gui_fixture.h"
#include "util/host_name.h"

namespace lanspotter::test {
namespace {

class TableActions : public GuiTest {
 protected:
  void Fill(const std::vector<DeviceRecord>& devices) {
    for (const DeviceRecord& device : devices) {
      Registry().MergeReceiver(device);
    }
    host.Sync();
  }
  TableHost host{Registry()};
  UrlCatcher urls;
  MessageCatcher messages;
};

TEST_F(TableActions, CopyJoinsTheSelectedAddressesInTableOrder) {
  Fill({Device("10.0.0.1", "A"), Device("10.0.0.2", "A"), Device("10.0.0.3", "A"),
        Device("10.0.0.4", "A")});
  const struct {
    std::initializer_list<int> rows;
    QString expected;
  } cases[] = {{{2}, "10.0.0.3"}, {{3, 0, 2}, "10.0.0.1,10.0.0.3,10.0.0.4"}};
  for (const auto& c : cases) {
    EventLog().Reset();
    host.Select(c.rows);
    CopySelectedIPs(host.table);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), c.expected);
    EXPECT_EQ(LogEntries("CopyToClipboard"),
              std::vector<std::string>{"i: " + c.expected.toStdString()});
  }
}

TEST_F(TableActions, NoSelectionDoesNothing) {
  Fill({Device("10.0.0.1", "A", "named")});
  QGuiApplication::clipboard()->setText("before");
  EventLog().Reset();
  CopySelectedIPs(host.table);
  OpenSelectedByIP(host.table);
  OpenSelectedByHostname(host.table, Registry());
  OpenFromIndex(host.table, Registry(), host.table->model()->index(0, 2));
  OpenFromIndex(host.table, Registry(), host.table->model()->index(0, 1));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
  EXPECT_EQ(EventLog().Count(), 0u);
  EXPECT_TRUE(urls.Opened().isEmpty());
  EXPECT_TRUE(messages.Texts().isEmpty());
}

TEST_F(TableActions, OpenByIPOpensEverySelectedRow) {
  Fill({Device("10.0.0.1", "A"), Device("10.0.0.2", "A"), Device("10.0.0.3", "A")});
  host.Select({2, 0});
  OpenSelectedByIP(host.table);
  EXPECT_EQ(urls.Opened(), QStringList({"http://10.0.0.1/", "http://10.0.0.3/"}));
}

TEST_F(TableActions, OpenByHostnameOpensOnlyValidNamesAndSaysWhyNot) {
  Fill({Device("10.0.0.1", "A", "n/a"), Device("10.0.0.2", "A", "radar-1.lan"),
        Device("10.0.0.3", "A", ""), Device("10.0.0.4", "A", "N/A"),
        Device("10.0.0.5", "A", "evil.example/x?y"), Device("10.0.0.6", "A", "Feeder7"),
        Device("10.0.0.7", "A", "rx_four"), Device("10.0.0.8", "A", "rx-roof.lan.")});
  host.Select({0, 1, 2, 3, 4, 5, 6, 7});
  OpenSelectedByHostname(host.table, Registry());
  EXPECT_EQ(urls.Opened(), QStringList({"http://radar-1.lan/", "http://feeder7/", "http://rx_four/",
                                        "http://rx-roof.lan./"}));
  const QString noName =
      "Invalid host name; use the IP address instead: the device has no host name.";
  EXPECT_EQ(
      messages.Texts(),
      QStringList(
          {noName, noName, noName,
           "Invalid host name; use the IP address instead: '/' cannot stand in a host name."}));
}

// Names in other scripts open in their ASCII form, as a browser sends them; what no address
// could hold is refused with its reason.
TEST_F(TableActions, InternationalNamesOpenInTheirAsciiForm) {
  const struct {
    std::string name;
    QString opened;
    QString refusal;
  } cases[] = {
      {"empf\xc3\xa4nger-k\xc3\xbc"
       "che",
       "http://xn--empfnger-kche-efb08a/",
       {}},
      {"B\xc3\xbc"
       "cher.lan",
       "http://xn--bcher-kva.lan/",
       {}},
      // Not UTF-8: the bytes are the Latin-1 name the table shows.
      {"h\xe4st", "http://xn--hst-qla/", {}},
      {"k\xc3\xbc"
       "che/x",
       {},
       "'/' cannot stand in a host name"},
      {"k\xc3\xbc"
       "che x",
       {},
       "it holds a blank or a control character"},
      {"k\xc3\xbc"
       "che..lan",
       {},
       "a part between dots is empty"},
      {"k\xc3\xbc"
       "che." +
           std::string(64, 'a'),
       {},
       "a part between dots is longer than 63 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Registry().Reset();
    Fill({Device("10.0.0.9", "A", c.name)});
    host.Select({0});
    const qsizetype openedBefore = urls.Opened().size();
    const qsizetype messagesBefore = messages.Texts().size();
    OpenSelectedByHostname(host.table, Registry());
    EXPECT_EQ(urls.Opened().mid(openedBefore),
              c.opened.isEmpty() ? QStringList() : QStringList({c.opened}));
    EXPECT_EQ(
        messages.Texts().mid(messagesBefore),
        c.refusal.isEmpty()
            ? QStringList()
            : QStringList({"Invalid host name; use the IP address instead: " + c.refusal + "."}));
  }
}

TEST_F(TableActions, DeviceGoneFromTheRegistryIsReported) {
  Fill({Device("10.0.0.1", "A", "gone"), Device("10.0.0.2", "A", "here")});
  host.Select({0, 1});
  Registry().DeleteReceiver(Registry().FindReceiver("10.0.0.1"));
  OpenSelectedByHostname(host.table, Registry());
  EXPECT_EQ(messages.Texts(),
            QStringList({"Host name not available; use the IP address instead."}));
  EXPECT_EQ(messages.Kinds(), std::vector<MessageKind>({MessageKind::Refusal}));
  EXPECT_EQ(urls.Opened(), QStringList({"http://here/"}));
}

TEST_F(TableActions, OnlyTheHostnameColumnOpensByHostName) {
  Fill({Device("10.0.0.1", "A", "one"), Device("10.0.0.2", "A", "two")});
  host.Select({0, 1});
  const struct {
    int column;
    QStringList expected;
  } cases[] = {
      {0, {"http://10.0.0.1/", "http://10.0.0.2/"}}, {1, {"http://10.0.0.1/", "http://10.0.0.2/"}},
      {2, {"http://one/", "http://two/"}},           {3, {"http://10.0.0.1/", "http://10.0.0.2/"}},
      {4, {"http://10.0.0.1/", "http://10.0.0.2/"}},
  };
  for (const auto& c : cases) {
    const qsizetype before = urls.Opened().size();
    OpenFromIndex(host.table, Registry(), host.table->model()->index(1, c.column));
    EXPECT_EQ(urls.Opened().mid(before), c.expected) << "column " << c.column;
  }
}

TEST_F(TableActions, SelectAllSelectsEveryRow) {
  SelectAllRows(host.table);
  EXPECT_EQ(SelectedRowCount(host.table), 0);
  Fill({Device("10.0.0.1", "A"), Device("10.0.0.2", "A"), Device("10.0.0.3", "A")});
  SelectAllRows(host.table);
  EXPECT_EQ(SelectedRowCount(host.table), 3);
}

TEST(HostNames, OnlyDnsNamesPass) {
  for (const char* good : {"radar", "radar-1.lan", "a.b.c", "X1", "10.0.0.1"}) {
    EXPECT_TRUE(IsValidHostName(good)) << good;
  }
  for (const char* bad :
       {"", "n/a", "N/A", "-radar", "radar-", "a..b", ".lan", "host name", "evil.example/x",
        "user@host", "host:8080", "h\xc3\xa4st", "javascript:alert(1)"}) {
    EXPECT_FALSE(IsValidHostName(bad)) << bad;
  }
  EXPECT_TRUE(IsValidHostName(std::string(63, 'a')));
  EXPECT_FALSE(IsValidHostName(std::string(64, 'a')));
}

}  // namespace
}  // namespace lanspotter::test
