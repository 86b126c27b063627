#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <latch>

#include "support/loopback_http_server.h"
#include "support/page_cache.h"
#include "support/usb_fixture.h"
#include "platform/utf8_path.h"
#include "upload/usb_update.h"

namespace kad {
namespace {

using namespace std::chrono_literals;
using test::markOf;
using test::pageWords;
using test::readWholeFile;
using test::writeWholeFile;
using test::UsbFixture;
using unitsim::EventKind;

std::vector<int> pagesTaken(const unitsim::UnitMemory& memory) {
  std::vector<int> pages;
  for (const auto& event : memory.events) pages.push_back(event.page);
  return pages;
}

bool lastRecordTaken(const unitsim::UnitMemory& memory) {
  return std::any_of(memory.events.begin(), memory.events.end(), [](const auto& e) { return e.lastRecord(); });
}

std::uint16_t firstWordOfPage(const unitsim::UnitMemory& memory, int page) {
  const auto it = memory.flash.find(page);
  return it == memory.flash.end() || it->second.empty() ? 0 : it->second[0];
}

TEST(UploadTimeStamp, FromTheClockFieldsWithOneSecondAdded) {
  struct Case {
    platform::LocalDateTime local;
    std::uint32_t expected;
  };
  for (const Case& c : {Case{{2024, 3, 5, 10, 20, 30}, 1709634031u},  // after the leap day
                        Case{{2024, 2, 29, 0, 0, 0}, 1709164801u},
                        Case{{1970, 1, 1, 0, 0, 0}, 1u},
                        Case{{2023, 12, 31, 23, 59, 59}, 1704067200u}}) {
    EXPECT_EQ(uploadTimeStampFor(c.local), c.expected) << c.local.year << "-" << c.local.month << "-" << c.local.day;
  }
}

TEST(UnitFile, TextsAreCleanedAsRead) {
  EXPECT_EQ(formatSerialNumber("1234567"), "12.34.567");
  EXPECT_EQ(formatSerialNumber("12.34.567"), "12.34.567");
  EXPECT_EQ(formatSerialNumber("12"), "12");
  EXPECT_EQ(formatSerialNumber(""), "");

  // An image unit's identity header: zero bytes become points, which then go.
  std::vector<std::uint8_t> data(400, 0);
  const std::string header = std::string("1234567\0\0\0", 10) + std::string("AC ME\0\0\0\0\0\0\0\0\0", 14) +
                             std::string("01\0\0", 4) + std::string("3.4\0", 4) + std::string("c1\0\x03", 4);
  std::copy(header.begin(), header.end(), data.begin());
  const UnitFileFields fields = parseUnitFile(data, true);
  EXPECT_EQ(fields.serialNumber, "12.34.567");
  EXPECT_EQ(fields.clientName, "AC ME");
  EXPECT_EQ(fields.sliver, "01");
  EXPECT_EQ(fields.cpuVersion, "34");
  EXPECT_EQ(fields.equipVersion, "34");
  EXPECT_EQ(fields.hardwareType, "c1");  // the model byte after the zero is not part of it

  // A short or empty file reads as zeros, never past its end.
  const UnitFileFields empty = parseUnitFile({}, false);
  EXPECT_EQ(empty.clientName, "");
  EXPECT_EQ(empty.moduleWord, 0);
}

// The unit's client name comes back to it as it was: only its padding goes, on both kinds of
// exchange file (a byte per character for the image models, a word per character for the rest).
TEST(UnitFile, TheClientNameLosesItsPaddingAndKeepsItsInnerBlanks) {
  struct Case {
    std::string stored;  // as the unit holds it, zero bytes padding it to its field
    const char* read;
  };
  const Case cases[] = {
      {std::string("DEMO UNIT\0\0\0\0\0", 14), "DEMO UNIT"},
      {std::string("  ACME TEL  \0\0", 14), "ACME TEL"},
      {std::string("A  B\0\0\0\0\0\0\0\0\0\0", 14), "A  B"},
      {std::string("ACME\0\0\0\0\0\0\0\0\0\0", 14), "ACME"},
      {std::string("   \0\0\0\0\0\0\0\0\0\0\0", 14), ""},
      {std::string(14, '\0'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    std::vector<std::uint8_t> image(400, 0);
    std::copy(c.stored.begin(), c.stored.end(), image.begin() + 10);
    EXPECT_EQ(parseUnitFile(image, true).clientName, c.read);
    std::vector<std::uint8_t> pages(400, 0);
    for (std::size_t i = 0; i < c.stored.size(); ++i) pages[156 + 2 * i + 1] = static_cast<std::uint8_t>(c.stored[i]);
    EXPECT_EQ(parseUnitFile(pages, false).clientName, c.read);
  }
}

TEST(UnitDrive, TheUnitsDriveIsFoundAfterAStickWithoutTheFile) {
  UsbFixture f;
  const auto stick = f.h.dir.path() / "stick";
  std::filesystem::create_directories(stick);
  UsbFixture::setDrives({stick, f.unitDrive()});
  f.plugIn();
  auto& m = f.start();
  EXPECT_TRUE(m.usb().FindUnitDrive(m.models().currentModel(), m["chkSelModulos"].checked()));
  EXPECT_EQ(m.usb().state().unitDriveRoot, f.unitDrive());

  // No drive holds the file: the box keeps its text, and the log says where the search looked
  // and how to point it at a drive mounted elsewhere.
  const std::string hint = "If the unit's drive is mounted in another folder, set KAD_USB_DRIVES to that folder and try again.";
  struct Case {
    std::vector<std::filesystem::path> drives;
    std::string searched;
  };
  for (const Case& c : {Case{{stick, f.h.dir.path() / "second"}, "Drives searched for the unit: " + stick.string() +
                                                                       ", " + (f.h.dir.path() / "second").string() + "."},
                        Case{{}, "No removable drive was found to search for the unit."}}) {
    SCOPED_TRACE(c.searched);
    UsbFixture::setDrives(c.drives);
    f.h.dialogs.expectMessage("The unit was not found.\nConnect the unit in the USB and try again.");
    EXPECT_FALSE(m.usb().FindUnitDrive(m.models().currentModel(), m["chkSelModulos"].checked()));
    const auto log = f.h.log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], c.searched);
    EXPECT_EQ(log.back(), hint);
  }
}

// A stick ahead of a CATV unit is passed over; the unit's own drive without the file asked for
// stops the search with the wrong-purpose message, even when a later drive holds that file.
TEST(UnitDrive, CatvSkipsSticksButStopsAtAUnitsDriveWithoutTheFileAskedFor) {
  UsbFixture f;
  const auto stick = f.h.dir.path() / "stick";
  const auto otherUnit = f.h.dir.path() / "other-unit";
  std::filesystem::create_directories(stick);
  std::filesystem::create_directories(otherUnit);
  std::ofstream(otherUnit / "firmware.bin") << "a unit started for a firmware update";
  unitsim::UnitIdentity catv;
  catv.model = EquipmentModel::CATV;
  catv.lineup = true;
  f.plugIn(catv);
  auto& m = f.start(EquipmentModel::CATV);
  UsbFixture::setDrives({stick, f.unitDrive()});
  EXPECT_TRUE(m.usb().FindUnitDrive(m.models().currentModel(), m["chkSelModulos"].checked()));  // a firmware update: "firmware.bin"
  EXPECT_EQ(m.usb().state().unitDriveRoot, f.unitDrive());

  const auto lineup = f.h.dir.path() / "channels.csv";
  std::ofstream(lineup) << "1;55.25\n";
  f.h.dialogs.expectMessage("line-up file's path");
  f.h.dialogs.expectOpenFile(lineup.string());
  m["chkSelModulos"].setChecked(true);  // "Update line-up": "line-up.csv"
  m.usb().state().unitDriveRoot.clear();
  EXPECT_TRUE(m.usb().FindUnitDrive(m.models().currentModel(), m["chkSelModulos"].checked()));
  EXPECT_EQ(m.usb().state().unitDriveRoot, f.unitDrive());

  m.usb().state().unitDriveRoot.clear();
  UsbFixture::setDrives({stick, otherUnit, f.unitDrive()});
  f.h.dialogs.expectMessage("not configured for the selected update process");
  EXPECT_FALSE(m.usb().FindUnitDrive(m.models().currentModel(), m["chkSelModulos"].checked()));
  EXPECT_EQ(f.h.dialogs.shown().back().title, "Error");
  EXPECT_TRUE(m.usb().state().unitDriveRoot.empty());

  UsbFixture::setDrives({stick});
  f.h.dialogs.expectMessage("The unit was not found.");
  EXPECT_FALSE(m.usb().FindUnitDrive(m.models().currentModel(), m["chkSelModulos"].checked()));
}

TEST(UsbConnection, ConnectReadsTheIdentityAndListsTheModules) {
  UsbFixture f;
  unitsim::UnitIdentity unit;
  unit.client = "ACME TEL";
  unit.hardwareType = "pc";
  f.plugIn(unit);
  auto& m = f.start();
  bool writeStarted = false;
  m["ButPaginas"].onClick = [&] { writeStarted = true; };
  f.connect();
  EXPECT_TRUE(writeStarted);  // the customer build goes on to "Gravar páginas" by itself
  EXPECT_EQ(m["EditNomeCliente"].text(), "ACME TEL");  // the unit's own blank stays
  EXPECT_EQ(m["MaskNSerie"].text(), "12.34.567");
  EXPECT_EQ(m["EditCPU"].text(), "12");
  EXPECT_EQ(m["EditEquip"].text(), "34");
  EXPECT_EQ(m["EditBateria"].text(), "56");
  EXPECT_EQ(m["EditTipoHard"].text(), "pc");
  EXPECT_EQ(m.personal().data().moduleWord, 0x4567);
  EXPECT_EQ(m.personal().data().calibrationWords, (CalibrationWords{0x1234, 0x5678}));
  EXPECT_EQ(m.personal().data().unitWords112To127[0], unitsim::moduleAreaWord(112));
  EXPECT_EQ(m.personal().data().unitWords128To136[8], unitsim::moduleAreaWord(136));
  EXPECT_EQ(m["StringGrid"].rowCount(), 15);
  EXPECT_TRUE(m["StringGrid"].enabled());
  EXPECT_FALSE(m["ButIniciar"].enabled());
  EXPECT_TRUE(m["ButCancelar"].enabled());
  const auto log = f.h.log();
  EXPECT_EQ(log.back(), "Unit connected via USB.");
  EXPECT_NE(std::find(log.begin(), log.end(), "KAD waiting. Connect the unit in the USB port!"), log.end());

  // An operator-marked field keeps what the operator typed.
  m.connection().EndConnection();
  f.expectIdleWindow();
  EXPECT_EQ(m["EditNomeCliente"].text(), "");
  m["EditNomeCliente"].setText("MINE");
  m["EditNomeCliente"].setMark(true);
  f.connect();
  EXPECT_EQ(m["EditNomeCliente"].text(), "MINE");
}

TEST(UsbConnection, NoUnitEndsTheConnectionAndLeavesTheWindowIdle) {
  UsbFixture f;
  auto& m = f.start();
  f.h.dialogs.expectMessage("Plug the USB in the unit");
  f.h.dialogs.expectMessage("The unit was not found.");
  m.connection().ButIniciarClick();
  f.expectIdleWindow();
  EXPECT_EQ(f.h.logBeforeSummary().back(), "USB connection closed.");
  const auto result = m.connection().lastResult();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->outcome, UploadOutcome::Failed);
  EXPECT_EQ(result->reason, FailureReason::UnitNotFound);
  EXPECT_EQ(result->written.records, 0);
  EXPECT_TRUE(m["chkAllPages"].enabled());
  EXPECT_FALSE(m["chkPageX"].checked());
}

TEST(UsbConnection, ASecondUploaderOnTheSameUnitIsToldItIsBusyAndChangesNothing) {
  UsbFixture first;
  first.plugIn();
  first.start();
  first.connect();

  UsbFixture second;
  UsbFixture::setDrives({first.unitDrive()});
  auto& other = second.start();
  const auto exchangeBefore = readWholeFile(first.unitDrive() / "firmware.bin");
  second.h.dialogs.expectMessage("Plug the USB in the unit");
  second.h.dialogs.expectMessage("The unit is being updated by another uploader.");
  other.connection().ButIniciarClick();
  second.expectIdleWindow();
  EXPECT_EQ(readWholeFile(first.unitDrive() / "firmware.bin"), exchangeBefore);

  // The first one goes on to the end; once its connection is over the unit is free again.
  first.h.dialogs.expectMessage("Operation complete.");
  first.upload();
  first.letUnitLook();
  EXPECT_TRUE(lastRecordTaken(first.unit->memory()));
  EXPECT_TRUE(platform::ExclusiveLock::tryTake(first.unitDrive()));
}

TEST(UsbConnection, UnitsOfAnotherKindAreNotConnected) {
  {
    UsbFixture f;  // a T1 unit while E1 is selected
    unitsim::UnitIdentity t1;
    t1.model = EquipmentModel::T1;
    f.plugIn(t1);
    auto& m = f.start();
    f.h.dialogs.expectMessage("Plug the USB in the unit");
    f.h.dialogs.expectMessage("");  // the model check's own error
    f.h.dialogs.expectMessage("Unable to read the necessary data from the unit.");
    m.connection().ButIniciarClick();
    f.expectIdleWindow();
    EXPECT_EQ(f.h.dialogs.shown().at(1).title, "Error");
  }
  {
    UsbFixture f;  // an OTDR unit while the OPM is selected
    unitsim::UnitIdentity otdr;
    otdr.model = EquipmentModel::OTDR;
    f.plugIn(otdr);
    auto& m = f.start(EquipmentModel::OPM);
    f.h.dialogs.expectMessage("Turn the unit on normaly");
    f.h.dialogs.expectMessage("");  // the model-byte check's own message
    m.connection().ButIniciarClick();
    f.expectIdleWindow();
    EXPECT_EQ(f.h.logBeforeSummary().back(), "USB connection closed.");
  }
}

// The identity and the calibration words end at byte 388: a shorter file would give page 0
// zeros for the unit's own calibration, so it is a read error and the unit is left alone.
TEST(UsbConnection, AnExchangeFileTooShortForTheCalibrationIsAReadErrorAndIsNotWritten) {
  for (const std::size_t size : {28u, 200u, 384u, 387u, 388u}) {
    SCOPED_TRACE(size);
    UsbFixture f;
    f.plugIn();
    const auto exchange = f.unitDrive() / "firmware.bin";
    std::string bytes = readWholeFile(exchange);
    ASSERT_GT(bytes.size(), size);
    bytes.resize(size);
    writeWholeFile(exchange, bytes);
    auto& m = f.start();
    const bool wholeIdentity = size >= kMinUnitFileBytes;
    f.h.dialogs.expectMessage("Plug the USB in the unit");
    if (!wholeIdentity) {
      f.h.dialogs.expectMessage("Error while trying to read data from the unit!");
      f.h.dialogs.expectMessage("Unable to read the necessary data from the unit.");
    }
    m.connection().ButIniciarClick();
    EXPECT_EQ(f.h.logBeforeSummary().back(), wholeIdentity ? "Unit connected via USB." : "USB connection closed.");
    if (!wholeIdentity) {
      f.expectIdleWindow();
      EXPECT_FALSE(m["ButPaginas"].enabled());
    }
    EXPECT_EQ(readWholeFile(exchange), bytes);
  }
}

TEST(UsbUpload, TwentyPageE1WritesEveryPageThenPageZeroWithThePersonalData) {
  UsbFixture f;
  f.plugIn();
  auto& m = f.start();
  f.connect();
  m["chkDataHora"].setChecked(true);
  f.h.dialogs.expectMessage("Operation complete.");
  f.upload();
  f.letUnitLook();  // the unit takes page 0 on its own, after the program has let go

  const auto memory = f.unit->memory();
  std::vector<int> expected = {memory.events.front().page};
  for (int page = 1; page <= 12; ++page) expected.push_back(page);
  expected.push_back(25);
  for (int page = 13; page <= 20; ++page) expected.push_back(page);
  expected.push_back(0);
  EXPECT_EQ(pagesTaken(memory), expected);
  EXPECT_EQ(m.connection().lastResult()->written.records, static_cast<int>(memory.events.size()));
  EXPECT_EQ(m.connection().lastResult()->unitAsRead.serialNumber, m.connection().lastResult()->unitAsWritten.serialNumber);
  EXPECT_FALSE(m.connection().lastResult()->unitAsRead.serialNumber.empty());
  EXPECT_EQ(memory.events.front().kind, EventKind::RamProgram);
  EXPECT_EQ(memory.ramProgram.at(0), markOf("user.tag"));
  EXPECT_EQ(firstWordOfPage(memory, 7), markOf("page7.tag"));
  EXPECT_EQ(memory.flash.at(12).at(32768), markOf("page25.tag"));
  for (const auto& event : memory.events) {
    EXPECT_TRUE(event.echoOk) << event.index;
    EXPECT_TRUE(event.formatOk) << event.index;
    EXPECT_EQ(event.lastRecord(), event.page == 0 && &event == &memory.events.back()) << event.index;
  }
  // The time stamp: its low half in the first record, its high half in every later one.
  const std::uint32_t stamp = uploadTimeStampFor(f.h.clock.local);
  EXPECT_EQ(memory.events.front().stampHalf(), stamp & 0xFFFF);
  EXPECT_EQ(memory.events.back().stampHalf(), stamp >> 16);

  // Page 0 as the unit holds it: the page-set words with the unit's own data laid in.
  const auto& page0 = memory.flash.at(0);
  EXPECT_EQ(page0[0], markOf("page0.tag"));
  const std::string client = "ACME TEL";  // as the unit had it
  for (std::size_t i = 0; i < client.size(); ++i) EXPECT_EQ(page0[70 + i], client[i]) << i;
  EXPECT_EQ(page0[70 + client.size()], 0);
  for (std::size_t n = 112; n <= 136; ++n) EXPECT_EQ(page0[n], unitsim::moduleAreaWord(n)) << n;
  EXPECT_EQ(page0[137], 0x4567);
  EXPECT_EQ(page0[184], 0x1234);
  EXPECT_EQ(page0[185], 0x5678);

  f.expectIdleWindow();
  const auto log = f.h.logBeforeSummary();
  // Every record is loaded through the page loader: opened, sent, then reported opened.
  const auto opening = std::find(log.begin(), log.end(), "Opening page7.tag...");
  ASSERT_LE(std::distance(opening, log.end()), std::distance(log.begin(), log.end()) - 1);
  EXPECT_EQ(*(opening + 1), "Page page7.tag successfully sent.");
  EXPECT_EQ(*(opening + 2), "page7.tag opened.");
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.ends_with(" opened."); }),
            static_cast<std::ptrdiff_t>(expected.size()));
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3], "USB connection closed.");
  EXPECT_EQ(log[log.size() - 2], "Operation complete.");
  EXPECT_EQ(log.back(), "Unit disconnected.");
  EXPECT_TRUE(m.connectionFlags().uploadFinished);
}

// The unit holds every page of the set after a whole update on any link: its serial
// interruption record goes, found whichever way the link reads the client name; another unit's
// record stays.
TEST(UsbUpload, AWholeUpdateErasesTheUnitsSerialInterruptionRecordOnly) {
  UsbFixture f;
  f.plugIn();
  auto& m = f.start();
  const std::string thisUnit = std::to_string(unitsim::familyCodeOf(EquipmentModel::E1)) + "/12.34.567/ACME%20TEL";
  m.programIni().writeString("ErroSerial", thisUnit, "6/0123456789abcdef");
  m.programIni().writeString("ErroSerial", "200/99.99.999/OTHER", "3/0123456789abcdef");
  f.connect();
  f.h.dialogs.expectMessage("Operation complete.");
  f.upload();
  f.letUnitLook();
  EXPECT_FALSE(m.programIni().keyExists("ErroSerial", thisUnit));
  EXPECT_TRUE(m.programIni().keyExists("ErroSerial", "200/99.99.999/OTHER"));
}

TEST(UsbUpload, FifteenPageE1WritesTheModulesOfTheSlots) {
  UsbFixture f;
  unitsim::UnitIdentity unit;
  unit.hardwareType = "a";
  unit.moduleWord = 0x1456;  // X.50 (split in two halves), ISDN, Dual Tx/Rx, Pulse Mask
  f.plugIn(unit);
  auto& m = f.start();
  f.connect();
  f.h.dialogs.expectMessage("Operation complete.");
  f.upload();
  f.letUnitLook();

  const auto memory = f.unit->memory();
  std::vector<int> expected = {memory.events.front().page, 1, 2, 3, 4, 5, 6, 7, 8, 9, 25, 10, 11, 12, 13, 14, 15, 0};
  EXPECT_EQ(pagesTaken(memory), expected);
  EXPECT_EQ(firstWordOfPage(memory, 9), markOf("x50r.tag"));
  EXPECT_EQ(memory.flash.at(9).at(32768), markOf("x50c.tag"));
  EXPECT_EQ(firstWordOfPage(memory, 12), markOf("isdn.tag"));
  EXPECT_EQ(firstWordOfPage(memory, 13), markOf("tc3.tag"));
  EXPECT_EQ(firstWordOfPage(memory, 14), markOf("pms.tag"));
  EXPECT_EQ(memory.flash.at(15).at(16), 0x1456);
  EXPECT_EQ(memory.flash.at(0).at(137), 0x1456);
  EXPECT_EQ(m.progress().read().total.max, 16);
}

TEST(UsbUpload, OperatorChosenModulesGoIntoTheSlots) {
  UsbFixture f;
  unitsim::UnitIdentity unit;
  unit.hardwareType = "k";
  unit.moduleWord = 0x4567;
  f.plugIn(unit);
  auto& m = f.start();
  f.connect();
  // Swap ETHERNET (index 7) for X.25 (index 0) in the grid.
  m.moduleGrid().StringGridMouseUp(1, 14);
  m.moduleGrid().StringGridDblClick();
  m.moduleGrid().StringGridMouseUp(1, 7);
  m.moduleGrid().StringGridDblClick();
  f.h.dialogs.expectMessage("Operation complete.");
  f.upload();
  f.letUnitLook();
  const auto memory = f.unit->memory();
  EXPECT_EQ(firstWordOfPage(memory, 9), markOf("x25.tag"));
  EXPECT_EQ(memory.flash.at(0).at(137), 0x0456);
}

TEST(UsbUpload, TimWithAndWithoutTheCalibrationPage) {
  for (const bool calibration : {false, true}) {
    SCOPED_TRACE(calibration);
    UsbFixture f("Engenharia");
    unitsim::UnitIdentity unit;
    unit.model = EquipmentModel::TIM;
    f.plugIn(unit);
    auto& m = f.start(EquipmentModel::TIM);
    if (calibration) {
      m["chkGravComPagCalib"].setChecked(true);
      f.h.dialogs.expectMessage("save the calibration page", ui::Answer::Yes);
    } else {
      m["chkAllPages"].setChecked(true);
    }
    f.connect();
    f.h.dialogs.expectMessage("Operation complete.");
    f.upload();
    f.letUnitLook();
    const auto memory = f.unit->memory();
    std::vector<int> expected = {memory.events.front().page, 2, 4};
    if (calibration) expected.push_back(6);
    for (int file = 8; file <= 16; file += 2) expected.push_back(file);
    expected.push_back(0);
    EXPECT_EQ(pagesTaken(memory), expected);
    EXPECT_EQ(memory.ramProgram.at(0), markOf("flash_r2.tag"));
    EXPECT_EQ(m.progress().read().total.max, calibration ? 9 : 8);
  }
}

// "Somente página" ticked before F5, where the build lets the operator choose a page: the RAM
// writer, then that page as the last record; "Todas as páginas" stays as the operator left it.
TEST(UsbUpload, OnlyOnePageChosenBeforeConnecting) {
  struct Case {
    const char* profile;
    EquipmentModel model;
    const char* page;
    const char* ramProgram;
  };
  for (const Case& c : {Case{"Engenharia", EquipmentModel::E1, "5", "user.tag"},
                        Case{"Engenharia", EquipmentModel::TIM, "4", "flash_r2.tag"},
                        Case{"RG", EquipmentModel::TIM, "4", "flash_r2.tag"}}) {
    SCOPED_TRACE(std::string(c.profile) + " page " + c.page);
    UsbFixture f(c.profile);
    unitsim::UnitIdentity unit;
    unit.model = c.model;
    f.plugIn(unit);
    auto& m = f.start(c.model);
    m["chkPageX"].setChecked(true);
    m["EditPag"].setText(c.page);
    f.h.dialogs.expectMessage("Plug the USB in the unit");
    ASSERT_TRUE(m.form.shortCut(ui::Key::F5, 0));
    EXPECT_FALSE(m["chkAllPages"].checked());
    f.h.dialogs.expectMessage("Operation complete.");
    f.upload();
    f.letUnitLook();
    const auto memory = f.unit->memory();
    ASSERT_EQ(memory.events.size(), 2u);
    EXPECT_EQ(memory.events[0].kind, EventKind::RamProgram);
    EXPECT_EQ(memory.ramProgram.at(0), markOf(c.ramProgram));
    const int page = std::stoi(c.page);
    EXPECT_EQ(memory.events[1].page, page);
    EXPECT_TRUE(memory.events[1].lastRecord());
    EXPECT_EQ(firstWordOfPage(memory, page), markOf("page" + std::string(c.page) + ".tag"));
  }
}

TEST(UsbUpload, OtdrImageKeepsThePreservedAreaAndWritesTheIdentityHeader) {
  UsbFixture f("Engenharia");
  unitsim::UnitIdentity unit;
  unit.model = EquipmentModel::OTDR;
  unit.hardwareType = "c2";
  f.plugIn(unit);
  std::vector<char> program(1000);
  for (std::size_t i = 0; i < program.size(); ++i) program[i] = static_cast<char>(i * 7);
  std::ofstream(f.pageSet() / "programa_principal.bin", std::ios::binary).write(program.data(), 1000);
  auto& m = f.start(EquipmentModel::OTDR);
  f.connect("Press F2 + F3 + ON/ OFF");
  EXPECT_EQ(m["EditTipoHard"].text(), "c2");
  EXPECT_EQ(m["StringGrid"].rowCount(), 2);  // OPM and SLS: no VFL on "c2"
  m["EditNomeCliente"].setText("NEWNAME");
  f.h.dialogs.expectMessage("Operation complete.");
  f.upload();
  f.letUnitLook();

  const auto memory = f.unit->memory();
  ASSERT_EQ(memory.images.size(), 1u);
  const auto& image = memory.images.begin()->second;
  ASSERT_GE(image.size(), 21480u);
  EXPECT_EQ(std::string(image.begin() + 10, image.begin() + 17), "NEWNAME");
  EXPECT_EQ(std::string(image.begin() + 32, image.begin() + 34), "c2");
  EXPECT_EQ(image[35], 3);  // the OTDR's model byte
  for (std::size_t i = 36; i < 20480; i += 997) EXPECT_EQ(image[i], unitsim::preservedAreaByte(i)) << i;
  for (std::size_t i = 0; i < program.size(); ++i) ASSERT_EQ(image[20480 + i], static_cast<std::uint8_t>(program[i]));
  f.expectIdleWindow();
}

// The unit reads its exchange file from its own storage, not from this PC's cache: whenever the
// program waits for the unit, and when it lets go of the drive, nothing it wrote may still be
// only in the cache (the kernel may hold a dirty page for 30 s; the unit waits 12).
TEST(UsbUpload, EveryWriteIsOnTheDriveBeforeTheUnitIsWaitedFor) {
  struct Case {
    EquipmentModel model;
    const char* profile;
    const char* instruction;
  };
  for (const Case& c : {Case{EquipmentModel::E1, "Cliente", "Plug the USB in the unit"},
                        Case{EquipmentModel::OTDR, "Engenharia", "Press F2 + F3 + ON/ OFF"}}) {
    SCOPED_TRACE(c.profile);
    UsbFixture f(c.profile);
    unitsim::UnitIdentity unit;
    unit.model = c.model;
    if (c.model == EquipmentModel::OTDR) unit.hardwareType = "c2";
    f.plugIn(unit);
    std::ofstream(f.pageSet() / "programa_principal.bin", std::ios::binary) << std::string(5000, '\x5A');
    const auto exchange = f.unitDrive() / "firmware.bin";
    const test::PageCache cache(exchange);
    if (!cache.canTell()) GTEST_SKIP() << cache.why;
    f.start(c.model);
    f.connect(c.instruction);

    std::vector<long long> unwrittenWhileWaiting;
    f.h.clock.onSleep = [&] {
      unwrittenWhileWaiting.push_back(test::PageCache::unwrittenPages(exchange));
      f.unit->poll(f.h.clock.now());
    };
    f.h.dialogs.expectMessage("Operation complete.");
    f.upload();
    EXPECT_EQ(test::PageCache::unwrittenPages(exchange), 0) << "the drive let go of with the last write in the cache";
    if (c.model == EquipmentModel::E1) {
      ASSERT_GE(unwrittenWhileWaiting.size(), 22u);
      for (std::size_t i = 0; i < unwrittenWhileWaiting.size(); ++i) {
        EXPECT_EQ(unwrittenWhileWaiting[i], 0) << "pages only in the cache at wait " << i;
      }
    }
    f.letUnitLook();
    EXPECT_EQ(c.model == EquipmentModel::E1 ? f.unit->memory().events.size() : f.unit->memory().images.size(),
              c.model == EquipmentModel::E1 ? 23u : 1u);
  }
}

// The drive refuses a write from the nth on (full, pulled out, a sync that fails); the
// writes before it go to the drive itself.
class FailingDriveWriter final : public platform::DriveWriter {
 public:
  FailingDriveWriter(int failFrom, platform::DriveWriteFault fault) : failFrom_(failFrom), fault_(fault) {}
  bool overwriteStart(const std::filesystem::path& file, std::span<const std::uint8_t> data) override {
    return ++writes_ < failFrom_ && drive_.overwriteStart(file, data);
  }
  bool replaceContents(const std::filesystem::path& file, std::span<const std::uint8_t> data) override {
    return ++writes_ < failFrom_ && drive_.replaceContents(file, data);
  }
  platform::DriveWriteFault lastFault() const override { return fault_; }

 private:
  const int failFrom_;
  const platform::DriveWriteFault fault_;
  int writes_ = 0;
  platform::DeviceDriveWriter drive_;
};

TEST(UsbUpload, AWriteThatDoesNotReachTheDriveStopsTheUploadWithTheWriteError) {
  struct Case {
    EquipmentModel model;
    const char* profile;
    const char* instruction;
    int failFrom;
    const char* writeError;
    platform::DriveWriteFault fault;
    const char* cause;  // the log line after it, before the drive's name; none for another fault
  };
  for (const Case& c : {Case{EquipmentModel::E1, "Cliente", "Plug the USB in the unit", 3,
                             "ERRO!\n No space left on the device.", platform::DriveWriteFault::ReadOnly,
                             "The unit's drive "},
                        Case{EquipmentModel::E1, "Cliente", "Plug the USB in the unit", 3,
                             "ERRO!\n No space left on the device.", platform::DriveWriteFault::Other, nullptr},
                        Case{EquipmentModel::OTDR, "Engenharia", "Press F2 + F3 + ON/ OFF", 1,
                             "An error ocurred and the USB update failed...", platform::DriveWriteFault::Full,
                             "The unit's drive "}}) {
    SCOPED_TRACE(c.profile);
    UsbFixture f(c.profile);
    unitsim::UnitIdentity unit;
    unit.model = c.model;
    if (c.model == EquipmentModel::OTDR) unit.hardwareType = "c2";
    f.plugIn(unit);
    std::ofstream(f.pageSet() / "programa_principal.bin", std::ios::binary) << std::string(5000, '\x5A');
    f.h.driveWriter = [&] { return std::make_unique<FailingDriveWriter>(c.failFrom, c.fault); };
    auto& m = f.start(c.model);
    f.connect(c.instruction);
    f.h.dialogs.expectMessage(c.writeError);
    f.h.dialogs.expectMessage("Error while uploading the unit!");
    f.upload();
    f.letUnitLook();

    const auto memory = f.unit->memory();
    EXPECT_EQ(memory.events.size(), static_cast<std::size_t>(c.failFrom - 1)) << "the records written before";
    EXPECT_TRUE(memory.images.empty());
    const auto log = f.h.log();
    EXPECT_EQ(std::find(log.begin(), log.end(), "Page page2.tag successfully sent."), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "Operation complete."), log.end());
    const std::string drive = platform::utf8Of(f.unitDrive());
    const std::string ending = c.fault == platform::DriveWriteFault::Full ? " is full: free space on it and try again."
                                                                          : " cannot be written: it is read-only";
    const auto causes = std::count_if(log.begin(), log.end(), [&](const std::string& line) {
      return line.starts_with("The unit's drive " + drive) && line.find(ending) != std::string::npos;
    });
    EXPECT_EQ(causes, c.cause ? 1 : 0);
    EXPECT_FALSE(m.connectionFlags().uploadFinished);
    f.expectIdleWindow();
  }
}

// A file the system refuses to fill (/dev/full) is a full drive; the reason is kept.
TEST(UnitDriveWriter, TellsAFullDriveFromOtherFailures) {
  platform::DeviceDriveWriter drive;
  const std::vector<std::uint8_t> record(600, 0xF0);
  EXPECT_FALSE(drive.overwriteStart("/dev/full", record));
  EXPECT_EQ(drive.lastFault(), platform::DriveWriteFault::Full);
  test::TempDir dir;
  EXPECT_FALSE(drive.replaceContents(dir.path() / "no-such-folder" / "firmware.bin", record));
  EXPECT_EQ(drive.lastFault(), platform::DriveWriteFault::Other);
}

TEST(UsbUpload, MissingProgramImageIsReported) {
  UsbFixture f;
  unitsim::UnitIdentity unit;
  unit.model = EquipmentModel::OPM;
  f.plugIn(unit);
  f.start(EquipmentModel::OPM);
  f.connect("Turn the unit on normaly");
  f.h.dialogs.expectMessage("The file programa_principal.bin was not found! Operation aborted...\nCheck if the folder");
  f.h.dialogs.expectMessage("Error while uploading the unit!");
  f.upload();
  f.expectIdleWindow();
}

// Every file of the run is read before the first record: the unit takes nothing at all.
TEST(UsbUpload, APageFileThatCannotBeLoadedRefusesTheUploadBeforeTheFirstRecord) {
  struct Case {
    const char* name;
    const char* file;
    std::function<void(const std::filesystem::path&)> damage;
    std::string why;  // in the log after the refusal; empty: whatever the cut leaves
  };
  const auto cut = [](const std::filesystem::path& file) {
    const auto text = readWholeFile(file);
    writeWholeFile(file, text.substr(0, text.size() / 2));
  };
  const std::vector<Case> cases = {
      {"missing", "page7.tag", [](const auto& file) { std::filesystem::remove(file); }, "cannot be opened"},
      {"without its end token", "page7.tag",
       [](const auto& file) { std::ofstream(file, std::ios::binary) << "K0000PAGEXTAG98000B12347F00F\n"; },
       "no end token"},
      {"truncated page 10", "page10.tag", cut, ""},
      {"truncated page 0", "page0.tag", cut, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UsbFixture f;
    f.plugIn();
    f.start();
    f.connect();
    const auto file = f.pageSet() / c.file;
    c.damage(file);
    const std::string message = "Error opening " + file.string() + "!";
    f.h.dialogs.expectMessage(message);
    f.h.dialogs.expectMessage("Error while uploading the unit!");
    f.upload();
    f.letUnitLook();

    const auto memory = f.unit->memory();
    EXPECT_TRUE(memory.events.empty()) << memory.events.size() << " records taken";
    EXPECT_FALSE(lastRecordTaken(memory));
    f.expectIdleWindow();
    const auto log = f.h.log();
    const auto error = std::find_if(log.begin(), log.end(), [&](const std::string& line) {
      return c.why.empty() ? line.starts_with(message + " (") : line == message + " (" + c.why + ")";
    });
    ASSERT_NE(error, log.end());
    EXPECT_EQ(*(error + 1), "USB connection closed.");
    EXPECT_EQ(std::find(log.begin(), log.end(), "Opening page1.tag..."), log.end());
  }
}

TEST(UsbUpload, APageZeroOfAnotherFamilyOrANewerFormatIsNeverWritten) {
  struct Case {
    std::uint16_t code, format;
    const char* message;
  };
  for (const Case& c : {Case{300, 2, "The selected folder doesn't have the files for the chosen unit."},
                        Case{200, 7, "The version of the page files are superior"}}) {
    SCOPED_TRACE(c.message);
    UsbFixture f;
    f.plugIn();
    f.start();
    f.connect();
    auto words = pageWords(markOf("page0.tag"));
    words[4] = c.code;
    words[5] = c.format;
    std::ofstream(f.pageSet() / "page0.tag", std::ios::binary) << unitsim::pageFileText(0x8000, words);
    f.h.dialogs.expectMessage(c.message);
    f.h.dialogs.expectMessage("Error while uploading the unit!");
    f.upload();
    f.letUnitLook();
    EXPECT_TRUE(f.unit->memory().events.empty());
    f.expectIdleWindow();
  }
}

TEST(UsbUpload, OtdrCalibrationIsMergedOrLeftOutAsTheOperatorSays) {
  enum class Calibration { Present, MissingGoOn, MissingStop };
  for (const Calibration calibration : {Calibration::Present, Calibration::MissingGoOn, Calibration::MissingStop}) {
    SCOPED_TRACE(static_cast<int>(calibration));
    UsbFixture f("Engenharia");
    unitsim::UnitIdentity unit;
    unit.model = EquipmentModel::OTDR;
    f.plugIn(unit);
    std::ofstream(f.pageSet() / "programa_principal.bin", std::ios::binary) << std::string(1000, '\x5A');
    const auto calibrationFile = f.h.dir.path() / "otdr-cal.bin";
    std::vector<char> calibrationBytes(4096);
    for (std::size_t i = 0; i < calibrationBytes.size(); ++i) calibrationBytes[i] = static_cast<char>(i * 13 + 1);
    std::ofstream(calibrationFile, std::ios::binary).write(calibrationBytes.data(), 4096);
    auto& m = f.start(EquipmentModel::OTDR);
    f.connect("Press F2 + F3 + ON/ OFF");
    f.h.dialogs.expectMessage("calibration file's path");
    f.h.dialogs.expectOpenFile(calibrationFile.string());
    m["chkGravComPagCalib"].setChecked(true);
    const std::string openError = "Error opening " + calibrationFile.string() + "!";
    if (calibration != Calibration::Present) {
      std::filesystem::remove(calibrationFile);
      f.h.dialogs.expectMessage(openError + "\nContinue without uploading the calibration?",
                                calibration == Calibration::MissingGoOn ? ui::Answer::Yes : ui::Answer::No);
    }
    f.h.dialogs.expectMessage(calibration == Calibration::MissingStop ? "Error while uploading the unit!"
                                                                      : "Operation complete.");
    f.upload();
    f.letUnitLook();
    f.expectIdleWindow();

    const auto memory = f.unit->memory();
    const auto log = f.h.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), openError), calibration == Calibration::Present ? 0 : 1);
    if (calibration == Calibration::MissingStop) {
      EXPECT_TRUE(memory.images.empty());
      continue;
    }
    ASSERT_EQ(memory.images.size(), 1u);
    const auto& image = memory.images.begin()->second;
    ASSERT_GE(image.size(), 21480u);
    for (std::size_t i = 84; i < 4096; i += 401) {
      const std::uint8_t expected = calibration == Calibration::Present ? static_cast<std::uint8_t>(calibrationBytes[i])
                                                                        : unitsim::preservedAreaByte(i);
      EXPECT_EQ(image[i], expected) << i;
    }
    EXPECT_EQ(image[20480], 0x5A);
    EXPECT_NE(std::find(log.begin(), log.end(), "Opening programa_principal.bin..."), log.end());
  }
}

TEST(UsbUpload, AProgramTooLargeForTheImageIsRefused) {
  UsbFixture f;
  unitsim::UnitIdentity unit;
  unit.model = EquipmentModel::OPM;
  f.plugIn(unit);
  std::ofstream(f.pageSet() / "programa_principal.bin", std::ios::binary) << std::string(487425, '\x01');
  f.start(EquipmentModel::OPM);
  f.connect("Turn the unit on normaly");
  f.h.dialogs.expectMessage("ERRO!\n No space left on the device.");
  f.h.dialogs.expectMessage("Error while uploading the unit!");
  f.upload();
  f.letUnitLook();
  EXPECT_EQ(f.h.dialogs.shown().at(1).title, "Information");
  EXPECT_TRUE(f.unit->memory().images.empty());
  f.expectIdleWindow();
}

class UsbWait : public ::testing::Test {
 protected:
  // Connects an E1 unit with the fault and runs the upload; returns the virtual times at which
  // the unit took each record.
  std::vector<std::chrono::steady_clock::time_point> run(unitsim::UsbFault fault,
                                                         std::initializer_list<const char*> messages) {
    f.plugIn({}, fault);
    f.start();
    f.connect();
    for (const char* message : messages) f.h.dialogs.expectMessage(message);
    std::vector<std::chrono::steady_clock::time_point> taken;
    std::size_t seen = 0;
    f.h.clock.onSleep = [&] {
      f.unit->poll(f.h.clock.now());
      const auto events = f.unit->memory().events.size();
      if (events > seen) taken.push_back(f.h.clock.now());
      seen = events;
    };
    f.upload();
    return taken;
  }
  UsbFixture f;
};

// The wait looks every 50 ms; the simulated unit sees a record at one look and takes it at the
// next, so the program writes the next record 100 ms after the last was taken.
TEST_F(UsbWait, TheNextRecordGoesAtTheFirstLookAfterTheUnitTookTheLast) {
  const auto taken = run({unitsim::UsbFault::Kind::Late, 3, 1000ms}, {"Operation complete."});
  ASSERT_GE(taken.size(), 4u);
  EXPECT_EQ(taken[1] - taken[0], 100ms);
  EXPECT_EQ(taken[2] - taken[1], 1050ms);  // the late third record: seen, then held a second
  EXPECT_EQ(taken[3] - taken[2], 100ms);
}

TEST_F(UsbWait, AUnitThatNeverTakesARecordIsNotResponding) {
  const auto taken = run({unitsim::UsbFault::Kind::Never},
                         {"The unit is not responding, try again later.", "Error while uploading the unit!"});
  EXPECT_TRUE(taken.empty());
  EXPECT_EQ(f.h.clock.now() - std::chrono::steady_clock::time_point{}, 12000ms);  // the record's time limit
  f.expectIdleWindow();
  EXPECT_FALSE(lastRecordTaken(f.unit->memory()));
}

TEST_F(UsbWait, AUnitThatVanishesIsACommunicationError) {
  run({unitsim::UsbFault::Kind::Vanish, 3},
      {"Comunication error!\nCheck your connection and try again.", "Error while uploading the unit!"});
  f.expectIdleWindow();
  EXPECT_EQ(f.unit->memory().events.size(), 3u);
}

// The drive leaves the list of unit drives while its folder stays readable (as a drive the
// system has dropped but whose files are still cached): from 11 s into the wait each look checks
// the list, and the first such look ends it as a broken link rather than waiting on.
TEST(UsbWaitForTheUnit, ADriveNoLongerListedIsACommunicationErrorAtElevenSeconds) {
  UsbFixture f;
  f.plugIn({}, {unitsim::UsbFault::Kind::Never});
  f.start();
  f.connect();
  const auto stick = f.h.dir.path() / "stick";
  std::filesystem::create_directories(stick);
  int looks = 0;
  // Runs on the upload thread, the only one reading the list meanwhile.
  f.h.clock.onSleep = [&] {
    f.unit->poll(f.h.clock.now());
    if (++looks == 3) UsbFixture::setDrives({stick});
  };
  f.h.dialogs.expectMessage("Comunication error!\nCheck your connection and try again.");
  f.h.dialogs.expectMessage("Error while uploading the unit!");
  f.upload();
  EXPECT_EQ(f.h.clock.now() - std::chrono::steady_clock::time_point{}, 11000ms);
  EXPECT_EQ(looks, 220);
  EXPECT_TRUE(std::filesystem::exists(f.unitDrive() / "firmware.bin")) << "the folder itself stayed";
  f.expectIdleWindow();
  EXPECT_FALSE(lastRecordTaken(f.unit->memory()));
}

TEST(UsbCancel, CancelDuringAnUploadAbortsOnceAndLeavesPageZeroAlone) {
  UsbFixture f;
  f.plugIn({}, {unitsim::UsbFault::Kind::Never});
  auto& m = f.start();
  f.connect();
  std::promise<void> waiting;
  std::latch cancelled(1);
  std::atomic<int> sleeps{0};
  f.h.clock.onSleep = [&] {
    if (++sleeps == 5) {
      waiting.set_value();
      cancelled.wait();
    }
  };
  f.h.dialogs.expectMessage("Operation aborted!");
  m.connection().startUploadThread(f.pageSet());
  // The wait for the unit comes at once in virtual time; an upload that never waits for it
  // fails here rather than at the test's time limit.
  if (waiting.get_future().wait_for(10s) != std::future_status::ready) {
    cancelled.count_down();
    m.connection().joinUploadThread();
    FAIL() << "the upload never waited for the unit to take a record";
  }
  EXPECT_TRUE(m["ButCancelar"].enabled());  // the upload thread is held until the cancel below
  EXPECT_TRUE(m.form.shortCut(ui::Key::Escape, 0));  // ESC while "Cancelar" is enabled
  cancelled.count_down();
  m.connection().joinUploadThread();

  f.expectIdleWindow();
  EXPECT_FALSE(m.form.shortCut(ui::Key::Escape, 0));  // nothing once "Cancelar" is disabled
  EXPECT_FALSE(m.connectionFlags().userCancelled);
  const auto shown = f.h.dialogs.shown();
  EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const auto& s) { return s.text == "Operation aborted!"; }), 1);
  const auto log = f.h.log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "USB connection closed."), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Error while uploading the unit!\nCheck the connection and the files."), 0);
  f.letUnitLook();
  EXPECT_FALSE(lastRecordTaken(f.unit->memory()));
}

}  // namespace
}  // namespace kad
