/*
 * Tests UsbDriveUnit, the simulated unit that shows an exchange file on a folder standing for its
 * USB drive and takes the records the uploader writes into it. The fixture plugs a unit in on a
 * fresh temporary folder with a state file, writes records that echo the header the file holds at
 * that moment, and drives the unit by calling poll at virtual times in 50 ms steps. A record
 * waiting in the file has 0xF0 in byte 0 and is taken only once the file has stayed unchanged
 * between polls; faults hold it back, ignore it, or remove the drive. Two tests run the unit's own
 * thread in real time, and others check that the saved state reads back as what the unit holds.
 */
#include "usb_drive.h"

#include <gtest/gtest.h>

#include <thread>

#include "record_maker.h"
#include "support/temp_dir.h"
#include "unit_state.h"

namespace kad::unitsim {
namespace {

using namespace std::chrono_literals;
using test::firstEight;
using test::makeRecord;
using test::patternWords;
using test::readAll;
using test::writeRecord;
using Clock = std::chrono::steady_clock;

class UsbDrive : public ::testing::Test {
 protected:
  std::filesystem::path drive() const { return dir_.path() / "unit"; }
  std::filesystem::path exchange() const { return drive() / "firmware.bin"; }

  // Each call replaces unit_, so a test may plug in again on the same drive with another identity
  // or fault; the state file is always the same one in the temporary folder.
  UsbDriveUnit& plugIn(UnitIdentity identity = {}, UsbFault fault = {}) {
    UsbUnitOptions options;
    options.drive = drive();
    options.identity = identity;
    options.fault = fault;
    options.stateFile = dir_.path() / "state";
    unit_ = std::make_unique<UsbDriveUnit>(options);
    std::string error;
    EXPECT_TRUE(unit_->plugIn(error)) << error;
    return *unit_;
  }

  // The uploader's side: a record echoing the header as it reads it now.
  void writePage(int page, bool first = false, bool last = false) {
    // The header is read before writing, so the record's echo matches whatever the unit left in
    // the file.
    writeRecord(exchange(), makeRecord({.page = page, .first = first, .last = last, .shown = firstEight(exchange())},
                                       patternWords(100, static_cast<std::uint16_t>(page))));
  }

  // Polls at 50 ms steps of virtual time from `from` for `duration`; returns the time reached.
  Clock::time_point pollFor(Clock::time_point from, std::chrono::milliseconds duration) {
    auto now = from;
    // Polls at from, from + 50 ms and so on through from + duration inclusive: 100 ms gives three
    // polls and returns from + 150 ms, the first step not polled.
    for (; now <= from + duration; now += 50ms) unit_->poll(now);
    return now;
  }

  kad::test::TempDir dir_;
  std::unique_ptr<UsbDriveUnit> unit_;
};

TEST_F(UsbDrive, PlugInShowsTheExchangeFile) {
  plugIn();
  // The file is a 16-byte header followed by page 0 as 16-bit words.
  EXPECT_EQ(std::filesystem::file_size(exchange()), 16u + 2 * kPageZeroWords);
  EXPECT_FALSE(std::filesystem::exists(drive() / "line-up.csv"));
  // At plug-in, byte 0 is not 0xF0, so the unit's own page 0 does not look like a waiting record.
  EXPECT_NE(readAll(exchange())[0], 0xF0);
  const auto saved = loadState(dir_.path() / "state");
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->events.empty());
}

TEST_F(UsbDrive, CatvWithLineupHoldsBothFiles) {
  UnitIdentity id;
  id.model = EquipmentModel::CATV;
  id.lineup = true;
  plugIn(id);
  // With a line-up, a CATV unit's exchange file has the image size instead, and line-up.csv sits
  // beside it.
  EXPECT_EQ(std::filesystem::file_size(exchange()), image::kOffsetModelSize);
  EXPECT_TRUE(std::filesystem::exists(drive() / "line-up.csv"));
}

TEST_F(UsbDrive, RefusedConfigurations) {
  struct Case {
    EquipmentModel model;
    UsbFault::Kind fault;
    bool lineup;
  };
  // Refused: TP on a USB drive, a wrong-family fault on OTDR, a wrong-model fault on E1, and a
  // line-up on E1.
  const Case cases[] = {{EquipmentModel::TP, UsbFault::Kind::None, false},
                        {EquipmentModel::OTDR, UsbFault::Kind::WrongFamily, false},
                        {EquipmentModel::E1, UsbFault::Kind::WrongModel, false},
                        {EquipmentModel::E1, UsbFault::Kind::None, true}};
  for (const auto& c : cases) {
    UsbUnitOptions options;
    options.drive = drive();
    options.identity.model = c.model;
    options.identity.lineup = c.lineup;
    options.fault.kind = c.fault;
    UsbDriveUnit unit(options);
    std::string error;
    EXPECT_FALSE(unit.plugIn(error)) << modelName(c.model);
    EXPECT_FALSE(error.empty());
  }
}

TEST_F(UsbDrive, WrongModelAndWrongFamilyShowInTheFile) {
  UnitIdentity otdr;
  otdr.model = EquipmentModel::OTDR160;
  plugIn(otdr, {.kind = UsbFault::Kind::WrongModel});
  // The wrong-model fault puts a foreign model byte at kModelByte.
  EXPECT_EQ(readAll(exchange())[image::kModelByte], foreignModelByte(EquipmentModel::OTDR160));

  UnitIdentity t1;
  t1.model = EquipmentModel::T1;
  plugIn(t1, {.kind = UsbFault::Kind::WrongFamily});
  const auto file = readAll(exchange());
  // Bytes 24 and 25 are word 4 of page 0 after the 16-byte header, read big-endian; the
  // wrong-family fault puts a foreign family code there.
  EXPECT_EQ(file[24] << 8 | file[25], foreignFamilyCode(EquipmentModel::T1));
}

TEST_F(UsbDrive, TakesARecordOnceTheFileHasSettled) {
  plugIn();
  const auto t0 = Clock::now();
  unit_->poll(t0);
  writePage(0, /*first=*/true);
  // At 50 ms the file differs from what the poll at t0 saw, so nothing is taken; at 100 ms it has
  // stayed the same for one step and is taken.
  unit_->poll(t0 + 50ms);
  EXPECT_EQ(readAll(exchange())[0], 0xF0) << "taken before the file settled";
  unit_->poll(t0 + 100ms);
  const auto header = firstEight(exchange());
  EXPECT_EQ(header[0], Unit::kTakenMark);
  EXPECT_EQ(header[3], 1);
  const auto memory = unit_->memory();
  ASSERT_EQ(memory.events.size(), 1u);
  EXPECT_EQ(memory.events[0].kind, EventKind::RamProgram);
  EXPECT_TRUE(memory.events[0].echoOk);
  // Nothing else is taken while byte 0 is not 0xF0.
  pollFor(t0 + 150ms, 500ms);
  EXPECT_EQ(unit_->memory().events.size(), 1u);
}

TEST_F(UsbDrive, LastRecordLeavesTheNewPageZeroOnTheDrive) {
  plugIn();
  auto t = Clock::now();
  writePage(0, true);
  t = pollFor(t, 100ms);
  auto page0 = buildPageZeroWords(UnitIdentity{});
  // A changed module word shows that the drive's page 0 is replaced by the one the last record
  // carried.
  page0[word::kModuleWord] = 0x0123;
  writeRecord(exchange(), makeRecord({.page = 0, .last = true, .shown = firstEight(exchange())},
                                     std::vector<std::uint16_t>(page0.begin(), page0.begin() + 300)));
  pollFor(t, 100ms);
  EXPECT_TRUE(unit_->finished());
  const auto file = readAll(exchange());
  ASSERT_EQ(file.size(), 16u + 2 * kPageZeroWords);
  EXPECT_EQ(file[0], Unit::kTakenMark);
  EXPECT_EQ(file[290] << 8 | file[291], 0x0123);
}

TEST_F(UsbDrive, FaultsOnRecords) {
  struct Case {
    const char* fault;
    int recordsWritten;
    std::chrono::milliseconds pollTime;  // after the last record was written
    std::size_t taken;
    bool lastStillWaiting;
    bool vanished;
  };
  // never takes nothing even after 3 s; late:2 still holds the second record at 1000 ms but has
  // taken it by 1400 ms, late:2:300 by 400 ms; vanish:2 removes the drive when the second record
  // comes.
  const Case cases[] = {
      {"never", 1, 3000ms, 0, true, false},
      {"late:2", 2, 1000ms, 1, true, false},
      {"late:2", 2, 1400ms, 2, false, false},
      {"late:2:300", 2, 400ms, 2, false, false},
      {"vanish:2", 2, 200ms, 2, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    // Each case starts from an empty drive, so the previous unit's file does not show through.
    std::filesystem::remove_all(drive());
    plugIn({}, *parseUsbFault(c.fault));
    auto t = Clock::now();
    for (int r = 0; r < c.recordsWritten; ++r) {
      // The previous record gets 150 ms of polls, enough to settle and be taken, before the next
      // one is written.
      if (r > 0) t = pollFor(t, 150ms);
      writePage(r + 1, r == 0);
    }
    pollFor(t, c.pollTime);
    EXPECT_EQ(unit_->memory().events.size(), c.taken);
    EXPECT_EQ(unit_->vanished(), c.vanished);
    EXPECT_EQ(std::filesystem::exists(drive()), !c.vanished);
    if (!c.vanished) {
      // A record still waiting keeps 0xF0 in byte 0.
      EXPECT_EQ(readAll(exchange())[0] == 0xF0, c.lastStillWaiting);
    }
  }
}

TEST_F(UsbDrive, ImageWritesAreStoredEachTime) {
  UnitIdentity id;
  id.model = EquipmentModel::OTDR;
  plugIn(id);
  // 200 ms of polls on the untouched file take nothing.
  auto t = pollFor(Clock::now(), 200ms);
  EXPECT_TRUE(unit_->memory().events.empty()) << "the unit's own file is no image";

  // Rewriting the whole file with kOffsetModelSize bytes is taken as an image once it settles, and
  // is kept under key 1.
  std::vector<std::uint8_t> image(image::kOffsetModelSize, 0x11);
  std::ofstream(exchange(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  t = pollFor(t, 150ms);
  ASSERT_EQ(unit_->memory().events.size(), 1u);
  EXPECT_EQ(unit_->memory().images.at(1), image);

  // The same bytes written again are a second image.
  std::ofstream(exchange(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  pollFor(t, 150ms);
  EXPECT_EQ(unit_->memory().events.size(), 2u);
}

TEST_F(UsbDrive, LineupImageIsStoredUnderItsName) {
  UnitIdentity id;
  id.model = EquipmentModel::CATV;
  id.lineup = true;
  plugIn(id);
  std::vector<std::uint8_t> lineup(image::kLineupSize, 0xFF);
  std::ofstream(drive() / "line-up.csv", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(lineup.data()), static_cast<std::streamsize>(lineup.size()));
  pollFor(Clock::now(), 150ms);
  const auto memory = unit_->memory();
  ASSERT_EQ(memory.events.size(), 1u);
  // The event names the file it came from and gives its byte count.
  EXPECT_EQ(memory.events[0].file, "line-up.csv");
  EXPECT_EQ(memory.events[0].byteCount, image::kLineupSize);
}

TEST_F(UsbDrive, StateFileRoundTripsWhatTheUnitHolds) {
  plugIn();
  auto t = Clock::now();
  writePage(0, true);
  t = pollFor(t, 100ms);
  // Pages 12, 25 and 15 in that order; page 25 is stored as the second half of page 12, as the
  // description below shows.
  for (int page : {12, 25, 15}) {
    writePage(page);
    t = pollFor(t, 100ms);
  }
  const auto live = unit_->memory();
  const auto saved = loadState(dir_.path() / "state");
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->events.size(), 4u);
  // Each event's kind, header, crc and half-of link must match between the live memory and the
  // state read back.
  for (std::size_t i = 0; i < live.events.size(); ++i) {
    EXPECT_EQ(saved->events[i].kind, live.events[i].kind);
    EXPECT_EQ(saved->events[i].header, live.events[i].header);
    EXPECT_EQ(saved->events[i].crc, live.events[i].crc);
    EXPECT_EQ(saved->events[i].halfOf, live.events[i].halfOf);
  }
  EXPECT_EQ(saved->flash, live.flash);
  EXPECT_EQ(saved->ramProgram, live.ramProgram);
  EXPECT_EQ(saved->header, live.header);
  const auto text = describeMemory(*saved);
  EXPECT_NE(text.find("page 25 (second half of page 12)"), std::string::npos) << text;
  // The identity was left default, so ACME TEL is the client of the default UnitIdentity.
  EXPECT_NE(text.find("client \"ACME TEL\""), std::string::npos) << text;
}

TEST_F(UsbDrive, UnreadableStatesAreRefused) {
  const auto state = dir_.path() / "bad";
  // A missing state file is refused as well.
  EXPECT_FALSE(loadState(state));
  // A wrong first line, an unknown model, a page that is no number, a crc with bad hex digits, and
  // a bare flash line.
  for (const char* text : {"not a state\n", "kad-unitsim-state 1\nmodel NOPE\n",
                           "kad-unitsim-state 1\nevent 1 page page x\n",
                           "kad-unitsim-state 1\nevent 1 page page 1 half-of -1 raw f0010000ffa55a010010000006ffff00 "
                           "words 0 file - bytes 0 crc 0xzz echo 1 format 1\n", "kad-unitsim-state 1\nflash 3 100\n"}) {
    std::ofstream(state) << text;
    EXPECT_FALSE(loadState(state)) << text;
  }
}

TEST_F(UsbDrive, BackgroundThreadTakesRecordsInRealTime) {
  plugIn();
  // start runs the unit on its own thread in real time; stop comes before its memory is checked.
  unit_->start();
  writePage(0, true);
  const auto deadline = Clock::now() + 3s;
  while (readAll(exchange())[0] == 0xF0 && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
  unit_->stop();
  EXPECT_EQ(unit_->memory().events.size(), 1u);
}

// The uploader ends as soon as it sees the last record taken, and a test reads the state at that
// moment: the state must already hold everything the unit took. Large pages make the save slow
// enough that a state saved after the hand-back would be caught here.
TEST_F(UsbDrive, TheStateHoldsEachRecordBeforeTheFileShowsItTaken) {
  plugIn();
  unit_->start();
  // Spins without sleeping, so the state is read as soon as the mark shows; the result is false if
  // 10 s pass first.
  const auto awaitTaken = [&] {
    const auto deadline = Clock::now() + 10s;
    for (;;) {
      const auto start = firstEight(exchange());
      if (start[0] == Unit::kTakenMark || Clock::now() >= deadline) return start[0] == Unit::kTakenMark;
    }
  };
  writePage(0, true);
  ASSERT_TRUE(awaitTaken());
  for (int page = 1; page <= 4; ++page) {
    writeRecord(exchange(), makeRecord({.page = page, .shown = firstEight(exchange())},
                                       patternWords(kMaxPageWords, static_cast<std::uint16_t>(page))));
    ASSERT_TRUE(awaitTaken());
    const auto saved = loadState(dir_.path() / "state");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->events.size(), static_cast<std::size_t>(page + 1));
    // Each page's flash is already in the saved state when its record shows taken.
    EXPECT_EQ(saved->flash.count(page), 1u) << page;
  }
  const auto page0 = buildPageZeroWords(UnitIdentity{});
  writeRecord(exchange(), makeRecord({.page = 0, .last = true, .shown = firstEight(exchange())},
                                     std::vector<std::uint16_t>(page0.begin(), page0.begin() + 300)));
  ASSERT_TRUE(awaitTaken());
  const auto saved = loadState(dir_.path() / "state");
  unit_->stop();
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->finished);
  // Six events: the first page 0, pages 1 to 4, and the last page 0.
  EXPECT_EQ(saved->events.size(), 6u);
}

}  // namespace
}  // namespace kad::unitsim
