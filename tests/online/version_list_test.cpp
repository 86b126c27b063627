/*
 * Tests the version list parser and the loader. parseVersionList walks the text with a cursor. For
 * each row in table order it looks for the row's entry name from the cursor and takes the
 * following line as the value. Misordered or missing names therefore shift later rows, and a name
 * that is not found yields the line after the cursor line. loadVersionList fetches the list with
 * the given client, fills the online column from it and the local column from the brand file's
 * [Version] keys. An error answer, a dead server or a body that is no version list returns
 * NoServer and changes neither the table nor the disk.
 */
#include "online/version_list.h"

#include <gtest/gtest.h>

#include "platform/ini_file.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"

namespace kad::online {
namespace {

using test::LoopbackHttpServer;
using test::TempDir;

// A list in the order the server must publish it, with distinct values per row.
std::string wellFormedList(const std::string& lineEnd, int leftOutRow = -1) {
  // Each row adds its entry name and then "v" followed by the row number, both ended by lineEnd,
  // so row 2's value is "v2". leftOutRow drops both lines of that row.
  std::string text;
  for (int row = 0; row < kVersionRowCount; ++row) {
    if (row == leftOutRow) continue;
    text += std::string(kVersionEntries[row].entryName) + lineEnd;
    text += "v" + std::to_string(row) + lineEnd;
  }
  return text;
}

// LF, CRLF and CR-only line ends must give identical values row for row.
TEST(ParseVersionList, CrLfLfAndCrOnlyListsGiveTheSameValues) {
  const auto withLf = parseVersionList(wellFormedList("\n"));
  EXPECT_EQ(parseVersionList(wellFormedList("\r\n")), withLf);
  EXPECT_EQ(parseVersionList(wellFormedList("\r")), withLf);
  for (int row = 0; row < kVersionRowCount; ++row) EXPECT_EQ(withLf[row], "v" + std::to_string(row)) << row;
}

TEST(ParseVersionList, CursorRulesForMisorderedMissingAndUnterminatedEntries) {
  struct Case {
    const char* name;
    std::string list;
    std::vector<std::pair<int, std::string>> expected;
  };
  // In the first case, TIM's name matches inside the "RQV638TIMSK" line, so TIM gets 5. TIMSK is
  // then not found after the cursor and takes the next line, "RQV638TIM". DSL2 is found again and
  // reads 6.
  const std::vector<Case> cases = {
      {"TIMSK before TIM gives TIM the TIMSK value and shifts the rows",
       "KAD_RQV527E1PU\n1.1\nKAD\n\nRQV527E1\n3\nRQV638TIMSK\n5\nRQV638TIM\n4\nRQV749DSL2+\n6\n",
       {{RowE1, "3"}, {RowTIM, "5"}, {RowTIMSK, "RQV638TIM"}, {RowDSL2, "6"}}},
      {"a missing entry takes the line after the cursor line",
       wellFormedList("\n", RowCATV),
       {{RowTP, "v6"}, {RowCATV, "RQV962M"}, {RowMegometro, "v8"}, {RowOTDR, "v9"}}},
      {"a list without a final line end leaves the last value empty",
       "KAD_RQV527E1PU\n1.1\nFirmware E1/TIM\n2.0", {{RowProgram, "1.1"}, {RowFirmware, ""}}},
      {"an error page gives whatever lines follow the cursor",
       "<html>\n<body>404</body>\n</html>\n", {{RowProgram, "<body>404</body>"}, {RowKad, "</html>"}, {RowE1, ""}}},
      {"a name inside a line still counts; the value is the next line, cut at CR",
       "# KAD_RQV527E1PU follows\n1.2\r\r\nKAD\nx\rKAD\n", {{RowProgram, "1.2"}, {RowKad, "x"}}},
      {"an empty list gives empty values", "", {{RowProgram, ""}, {RowFirmware, ""}}},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    const auto values = parseVersionList(testCase.list);
    for (const auto& [row, value] : testCase.expected) EXPECT_EQ(values[row], value) << "row " << row;
  }
}

// SetUp fills both columns with marker texts, so a test can see which cells a load overwrote.
class LoadVersionListTest : public ::testing::Test {
 protected:
  LoopbackHttpServer server;
  TempDir programDir;
  platform::IniFile brandIni{programDir.path() / "DORN.ini"};
  // The agent string given here must reach the server, as checked against the recorded request.
  platform::HttpClient http{"KAD"};
  VersionTable table;

  void SetUp() override {
    table.online.fill("old online");
    table.local.fill("old local");
  }
};

TEST_F(LoadVersionListTest, FillsOnlineTextsFromTheServerAndLocalTextsFromTheBrandFile) {
  server.serve(std::string(kVersionListPath), wellFormedList("\r\n"));
  brandIni.writeString("Version", "VER_E1", "0");
  // HARD_CPU206 under [Version] feeds the firmware row's local value. TIM has no key and reads
  // empty, while the KAD row is never read and keeps its marker.
  brandIni.writeString("Version", "HARD_CPU206", "7.1");

  ASSERT_EQ(loadVersionList(http, server.baseUrl(), brandIni, table), VersionListOutcome::Loaded);
  EXPECT_EQ(table.online[RowE1], "v2");
  EXPECT_EQ(table.online[RowFirmware], "v13");
  EXPECT_EQ(table.local[RowE1], "0");
  EXPECT_EQ(table.local[RowFirmware], "7.1");
  EXPECT_EQ(table.local[RowTIM], "");
  EXPECT_EQ(table.local[RowKad], "old local");  // the "KAD" row has no local key
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].agent, "KAD");
}

TEST_F(LoadVersionListTest, ErrorAnswersAndDeadServersLeaveTheTableAndTheDiskUntouched) {
  const auto before = table;
  for (const int status : {404, 500}) {
    server.fail(std::string(kVersionListPath), status);
    EXPECT_EQ(loadVersionList(http, server.baseUrl(), brandIni, table), VersionListOutcome::NoServer) << status;
  }
  // Port 1 on loopback stands for a server that does not answer at all.
  EXPECT_EQ(loadVersionList(http, "http://127.0.0.1:1", brandIni, table), VersionListOutcome::NoServer);
  EXPECT_EQ(table.online, before.online);
  EXPECT_EQ(table.local, before.local);
  // A failed load must not even create the brand file in the empty folder.
  EXPECT_TRUE(std::filesystem::is_empty(programDir.path()));
}

TEST_F(LoadVersionListTest, WhatIsNoVersionListIsRefusedAndTheTableKeepsItsValues) {
  std::string binary(40 * 1024, '\0');
  // Fills 40 kB with bytes that cycle through 251 values.
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 131 + 7) % 251);
  // The HTML page is refused here although the parser alone would read lines from it, so the
  // loader checks more than the parser does.
  const std::pair<const char*, std::string> answers[] = {
      {"far too long", std::string(kMaxVersionListBytes + 1, 'x')},
      {"40 kB of binary", binary},
      {"an error page", "<html><body>Service unavailable</body></html>\n"},
  };
  const auto before = table;
  for (const auto& [what, body] : answers) {
    SCOPED_TRACE(what);
    server.serve(std::string(kVersionListPath), body);
    EXPECT_EQ(loadVersionList(http, server.baseUrl(), brandIni, table), VersionListOutcome::NoServer);
    EXPECT_EQ(table.online, before.online);
  }
}

}  // namespace
}  // namespace kad::online
