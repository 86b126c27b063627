/*
 * Tests the TP package update by building a customer or engineering build with the TP selected,
 * writing package files into its program folder, connecting a simulated ethernet unit and checking
 * the bytes the unit received. With protocol 1 the client data fields, a reordered four-byte
 * length and the package itself all go over the connection. With later protocols the unit gets a
 * short header and fetches its packages from a web server whose config file is gone once the
 * connection ends. The engineering build adds an operator-pressed time sync and a device file, and
 * the last test checks the header, length and device-file helpers directly.
 */
#include "upload/tp_package_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/tcp_server.h"
#include "support/ethernet_fixture.h"

namespace kad {
namespace {

namespace fs = std::filesystem;
using test::EthernetFixture;

// Copies each character as one byte, embedded zeros included, so the literal's length must be
// given to std::string wherever it holds zeros.
std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// A port nobody listens on now, for the web server of one test.
std::uint16_t freePort() {
  // Listening on port 0 lets the system choose a free port; the probe is destroyed on return,
  // which frees that port for the web server.
  platform::TcpServer probe;
  std::string error;
  EXPECT_TRUE(probe.listen(0, error)) << error;
  return probe.port();
}

// The customer build with the TP selected and its packages recorded as present: the unit
// connects, is identified, and the write preparation starts the update by itself.
struct TpUpdate {
  // The ini turns automatic updates off and records the TP's version and hardware, so that
  // preparing the write starts the update itself.
  explicit TpUpdate(int protocol, std::string profile = "Cliente") : f(std::move(profile)) {
    f.h.writeFile("DORN.ini",
                  "[Config]\nLanguage=English\n[Atualiza]\nAutomatico=N?o\n[Version]\nVER_TP=1\n[Equipment]\nHARD_TP=$0b.0a.\n");
    // Protocol 1 reads its package from this folder.
    fs::create_directories(f.h.programDir() / "RQV183TP" / "HARD_OLD");
    f.prepare(f.h.start(), EquipmentModel::TP);
    options.identity.model = EquipmentModel::TP;
    options.identity.hardwareType = "1A";
    options.protocol = static_cast<std::uint16_t>(protocol);
    // The simulated unit and the program's updater are given the same port, so the unit fetches
    // from the server the program starts.
    options.httpPort = freePort();
    f.h.main->tpPackageUpdate().setWebServerPort(options.httpPort);
  }
  void writePackageFile(const std::string& relative, const std::string& content) const {
    std::ofstream(f.h.programDir() / relative, std::ios::binary) << content;
  }
  // The percentages the unit reported that the total bar took, each looked for before the unit
  // goes on (the bar is a counter the window samples, so it is read while the unit waits).
  std::shared_ptr<std::vector<int>> watchTotalProgress() {
    auto seen = std::make_shared<std::vector<int>>();
    // Runs after each progress report and polls the shared progress bar every millisecond for up
    // to 10 s; a percentage never seen in that time is not recorded, so the expected list then
    // fails.
    options.afterProgressReport = [this, seen](int percent) {
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (std::chrono::steady_clock::now() < limit) {
        const auto total = f.h.main->progress().read().total;
        if (total.position == percent && total.max == 100) {
          seen->push_back(percent);
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    };
    return seen;
  }
  void run() {
    f.connect(options);
    f.unit->finish();
    // ASSERT here returns only from run, not from the calling test.
    ASSERT_TRUE(f.waitForConnectionEnd());
  }
  EthernetFixture f;
  unitsim::EthernetUnitOptions options;
};

TEST(TpPackageUpdate, ProtocolOneTakesTheClientDataAndThePackageOverTheConnectionWithoutAWebServer) {
  TpUpdate update(1);
  const std::string package(70000, 'P');
  update.writePackageFile("RQV183TP/HARD_OLD/UP5v6TP1A", package);
  update.f.h.dialogs.expectMessage("The unit will be upgraded first to the software version 19.");
  update.f.h.dialogs.expectMessage("Operation complete.");
  update.run();

  // The client name fills a 16-byte field, padded with zeros.
  std::vector<std::uint8_t> expected = bytesOf(std::string("ACME TEL\0\0\0\0\0\0\0\0", 16));
  for (const char* field : {"12.34.567", "12\0", "34\0", "56\0", "01\0", "01\0", "A\0\0"}) {
    // string_view stops at the first zero, so only the serial measures 9; each other literal is
    // taken as 3 bytes, two characters and a zero, or for "A" one character and two zeros.
    const auto bytes = bytesOf(std::string(field, std::string_view(field).size() == 9 ? 9 : 3));
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  // 70000 = 0x00011170: bits 8-15, 0-7, 24-31, 16-23.
  expected.insert(expected.end(), {0x11, 0x70, 0x00, 0x01});
  expected.insert(expected.end(), package.begin(), package.end());
  EXPECT_EQ(update.f.unit->memory().tpReceived, expected);
  EXPECT_TRUE(update.f.logHas("Application successfully loaded!"));
  EXPECT_FALSE(fs::exists(update.f.h.programDir() / "mongoose.conf")) << "no web server for this unit";
  EXPECT_EQ(update.f.h.main->connection().lastOutcome(), UploadOutcome::Completed);
}

TEST(TpPackageUpdate, LaterProtocolsFetchTheirPackagesFromTheWebServer) {
  struct Case {
    int protocol;
    std::vector<std::uint8_t> header;  // up to the web server's byte
    bool reportsProgress;
  };
  // Protocol 2 sends five header bytes and 3 and 4 send four; only protocol 4 reports progress.
  const Case cases[] = {{2, {0, 0, 1, 0, 1}, false}, {3, {0, 0, 1, 1}, false}, {4, {0, 0, 1, 1}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    TpUpdate update(c.protocol);
    const auto seen = update.watchTotalProgress();
    fs::create_directories(update.f.h.programDir() / "RQV183TP");
    update.writePackageFile("RQV183TP/packages.repository", "1,app_main\r\n2,app_web\r\n");
    update.writePackageFile("RQV183TP/app_main.package", "MAIN-PACKAGE");
    update.writePackageFile("RQV183TP/app_web.package", std::string(100000, 'W'));
    update.f.h.dialogs.expectMessage("Operation complete.");
    update.run();

    const auto memory = update.f.unit->memory();
    EXPECT_EQ(memory.tpReceived, c.header);
    ASSERT_EQ(memory.images.size(), 2u);
    // images is ordered by key, so begin and rbegin give the first and the last package.
    EXPECT_EQ(memory.images.begin()->second, bytesOf("MAIN-PACKAGE"));
    EXPECT_EQ(memory.images.rbegin()->second, bytesOf(std::string(100000, 'W')));
    EXPECT_EQ(update.f.h.main->connection().lastOutcome(), UploadOutcome::Completed);
    EXPECT_TRUE(update.f.logHas("Updating unit, please wait..."));
    EXPECT_FALSE(fs::exists(update.f.h.programDir() / "mongoose.conf")) << "gone with the connection";
    EXPECT_FALSE(memory.tpDeviceFile) << "no device.txt in the customer build";
    // The unit reports 50 % after the first of its two packages.
    EXPECT_EQ(*seen, (c.reportsProgress ? std::vector<int>{50, 100} : std::vector<int>{}));
  }
}

// The engineering build: the operator presses "Sync Time/ Date" after the identification, then
// "Gravar páginas". The time packet goes first, so the two zero bytes are left out, and the unit
// finds the client data in "device.txt" beside its packages.
TEST(TpPackageUpdate, TheOperatorsTimeSyncAndTheEngineeringBuildsDeviceFile) {
  TpUpdate update(4, "Engenharia");
  const fs::path pageSet = update.f.h.programDir() / "RQV183TP";
  fs::create_directories(pageSet);
  update.writePackageFile("RQV183TP/packages.repository", "1,app_main\n");
  update.writePackageFile("RQV183TP/app_main.package", "MAIN-PACKAGE");
  auto& m = *update.f.h.main;
  // Points the "Bancada" page-set entry at the package folder and selects it in the combo box, so
  // the write uses that folder.
  m.programIni().writeString("Bancada", "Diretorio", pageSet.string());
  m["ComboDir"].addItem("Bancada");
  m["ComboDir"].setItemIndex(0);
  update.f.h.dialogs.expectMessage("Operation complete.");

  update.f.connect(update.options);
  // Both buttons become enabled only once the unit is identified.
  ASSERT_TRUE(update.f.watch->waitUntil([&] { return m["ButPaginas"].enabled() && m["ButEspecial"].enabled(); }));
  m["ButEspecial"].click();
  EXPECT_TRUE(update.f.logHas("The date and the time will be updated during the update process."));
  m["ButPaginas"].click();
  update.f.unit->finish();
  ASSERT_TRUE(update.f.waitForConnectionEnd());

  const auto memory = update.f.unit->memory();
  ASSERT_EQ(memory.dateTimePackets.size(), 1u);
  EXPECT_EQ(memory.dateTimePackets[0].size(), 10u);
  EXPECT_EQ(memory.tpReceived, (std::vector<std::uint8_t>{0, 1})) << "profile byte 0, then the server's byte";
  EXPECT_EQ(memory.tpDeviceFile,
            "CLIENTE ACME TEL\nNUM_SERIE 12.34.567\nCPU 12\nBASE 34\nBATERIA 56\nDISPLAY 01\nSLIVER 01\nHARDWARE 1A\n");
  ASSERT_EQ(memory.images.size(), 1u);
  EXPECT_EQ(memory.images.begin()->second, bytesOf("MAIN-PACKAGE"));
  EXPECT_EQ(m.connection().lastOutcome(), UploadOutcome::Completed);
  EXPECT_FALSE(fs::exists(pageSet / "device.txt")) << "gone with the connection";
}

TEST(TpPackageUpdate, TheHeaderBytesAndTheDeviceFile) {
  // A client-profile header for protocol 2 without a time sync has four bytes; an engineering one
  // with the time sent first has just one.
  EXPECT_EQ(tpHttpHeader(2, ProfileClient, false), (std::vector<std::uint8_t>{0, 0, 1, 0}));
  EXPECT_EQ(tpHttpHeader(5, ProfileEngineering, true), (std::vector<std::uint8_t>{0}));
  // Worked through: 0x11223344 gives bits 8-15 (0x33), 0-7 (0x44), 24-31 (0x11), then 16-23
  // (0x22).
  EXPECT_EQ(tpPackageLength(0x11223344), (std::array<std::uint8_t, 4>{0x33, 0x44, 0x11, 0x22}));
  const OperatorFields fields{"ACME", "12.34.567", "A", "01", "02", "03", "04", "05"};
  // The HARDWARE line joins the given character '2' with the third field "A".
  EXPECT_EQ(deviceFileText(fields, '2'),
            "CLIENTE ACME\nNUM_SERIE 12.34.567\nCPU 01\nBASE 02\nBATERIA 03\nDISPLAY 04\nSLIVER 05\nHARDWARE 2A\n");
}

}  // namespace
}  // namespace kad
