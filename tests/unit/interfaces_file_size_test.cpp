// Large interfaces files: read in linear time, and only their first MiB.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "config/interfaces_file.h"
#include "support/bounded.h"
#include "support/files.h"
#include "tests/unit/core_fixture.h"

namespace lanspotter::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The read takes a fraction of a second; the line-by-line search of the whole list took 16 s
// for 80,000 lines and did not end for 100 MB.
constexpr auto kHangBound = 10000ms;

class InterfacesFileSize : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    path_ = dir_ / "interfaces";
  }

  // Reads the file into a fresh list with a bound; nothing when it did not end in time.
  std::shared_ptr<BroadcastTargetList> BoundedRead() {
    auto list = std::make_shared<BroadcastTargetList>();
    const std::string path = path_.string();
    if (!FinishesWithin(kHangBound, [=] { ReadInterfacesFile(path, *list); })) {
      return nullptr;
    }
    return list;
  }

  std::string TruncationLog() const {
    return "[w] ReadInterfacesFile: " + path_.string() +
           ": larger than 1048576 bytes; the rest of the file is not read";
  }

  TempDir dir_{"if-size"};
  fs::path path_;
};

// 80,000 keys of their own, then the first thousand again in small letters: those are
// known already, since keys compare without regard to case.
TEST_F(InterfacesFileSize, EightyThousandLinesAreMergedWithKeysComparedIgnoringCase) {
  constexpr int kLines = 80000;
  auto key = [](int i) {
    std::ostringstream text;
    text << std::hex << std::uppercase << i;
    return text.str();
  };
  {
    std::ofstream file(path_, std::ios::binary);
    for (int i = 0; i < kLines; ++i) {
      file << key(i) << "=1.255\n";
    }
    for (int i = 0; i < 1000; ++i) {
      std::string lower = key(i);
      for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      file << lower << "=9.255\n";
    }
  }
  ASSERT_LT(fs::file_size(path_), kInterfacesFileLimit);

  const auto list = BoundedRead();
  ASSERT_TRUE(list) << "reading did not end";
  ASSERT_EQ(list->Count(), static_cast<std::size_t>(kLines));
  EXPECT_EQ(list->Entry(0), "0=1.255");
  EXPECT_EQ(list->Entry(kLines - 1), key(kLines - 1) + "=1.255");
  EXPECT_EQ(list->IndexOfName("abc"), 0xABC);
  EXPECT_EQ(list->IndexOfName("aBc"), 0xABC);
  EXPECT_EQ(list->IndexOfName("FFFFF"), -1);
  for (const std::string& value : list->Broadcasts()) {
    ASSERT_EQ(value, "1.255");
  }
  // Every line is logged; the log's bulk clear keeps the last ones. The values are no whole
  // addresses: one warning for all of them.
  const auto log = LogTail();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "[b] ReadInterfacesFile: 3e7 -> 9.255");
  EXPECT_EQ(log.back(),
            "[w] ReadInterfacesFile: 81000 lines name no IPv4 address after \"=\" (first: line 1); "
            "no PING can go there");
  EXPECT_EQ(std::find(log.begin(), log.end(), TruncationLog()), log.end());
}

// Only the first MiB is read, up to its last whole line; the rest is logged as left out.
TEST_F(InterfacesFileSize, OfALargeFileOnlyTheWholeLinesOfTheFirstMiBAreRead) {
  std::string text;
  for (int i = 0; text.size() < 3 * kInterfacesFileLimit; ++i) {
    text += "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
            std::to_string(i % 256) + "=10.255.255.255\n";
  }
  std::ofstream(path_, std::ios::binary) << text;

  const auto list = BoundedRead();
  ASSERT_TRUE(list);
  EXPECT_EQ(LogTail().back(), TruncationLog());
  const std::string first = text.substr(0, kInterfacesFileLimit);
  const auto wholeLines = static_cast<std::size_t>(std::count(first.begin(), first.end(), '\n'));
  ASSERT_EQ(list->Count(), wholeLines);
  // The last entry is the last whole line, not the piece of a line cut at the limit.
  const std::string whole = first.substr(0, first.rfind('\n'));
  EXPECT_EQ(list->Entry(wholeLines - 1), whole.substr(whole.rfind('\n') + 1));
}

TEST_F(InterfacesFileSize, AHundredMegabytesOfRandomBytesEndQuickly) {
  std::string bytes(100'000'000, '\0');
  std::mt19937 random(23);
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    const auto word = static_cast<std::uint32_t>(random());
    std::memcpy(bytes.data() + i, &word, 4);
  }
  std::ofstream(path_, std::ios::binary) << bytes;

  const auto list = BoundedRead();
  ASSERT_TRUE(list) << "reading did not end";
  EXPECT_EQ(LogTail().back(), TruncationLog());
  // The same text without the file: the whole lines of the first MiB.
  std::string first = bytes.substr(0, kInterfacesFileLimit);
  first.resize(first.find_last_of("\r\n") + 1);
  BroadcastTargetList expected;
  AddInterfacesText(first, expected);
  EXPECT_GT(expected.Count(), 100u);
  EXPECT_EQ(list->Entries(), expected.Entries());
}

}  // namespace
}  // namespace lanspotter::test
