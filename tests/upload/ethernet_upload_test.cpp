#include "upload/ethernet_upload.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/exclusive_lock.h"
#include "support/ethernet_fixture.h"

namespace kad {
namespace {

using test::EthernetFixture;
using unitsim::EventKind;
using unitsim::EthernetFault;
using namespace std::chrono_literals;

constexpr int kWordsPerPage = 512;

// A demonstration page as the page set holds it (see writeDemoProgramDirectory).
std::vector<std::uint16_t> demoPage(int page) {
  std::vector<std::uint16_t> words(kWordsPerPage);
  for (int i = 0; i < kWordsPerPage; ++i) words[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(page * 0x100 + i);
  words[0] = 0x7E57;
  words[1] = static_cast<std::uint16_t>(page);
  words[14] = 'p' | ('c' << 8);
  return words;
}

std::string lowBytes(const std::vector<std::uint16_t>& words, std::size_t first, std::size_t count) {
  std::string text;
  for (std::size_t i = first; i < first + count; ++i) text += static_cast<char>(words[i] & 0xFF);
  return text;
}

// The customer build on the demonstration folder: the unit connects, is identified, and the
// write preparation starts the upload by itself.
struct E1Upload {
  explicit E1Upload(EthernetFault fault = {}) {
    f.startOnDemoFolder(EquipmentModel::E1, kWordsPerPage);
    options.identity.model = EquipmentModel::E1;
    options.fault = fault;
  }
  void run() {
    f.connect(options);
    f.unit->finish();  // the uploader has ended the connection
    ASSERT_TRUE(f.waitForConnectionEnd());
  }
  std::vector<std::pair<EventKind, int>> banks() const {
    std::vector<std::pair<EventKind, int>> programmed;
    for (const auto& event : f.unit->memory().events) programmed.emplace_back(event.kind, event.page);
    return programmed;
  }
  EthernetFixture f;
  unitsim::EthernetUnitOptions options;
};

TEST(EthernetUpload, TwentyPagesEachHalfReadBackThenPageZeroWithTheUnitsOwnData) {
  // Every reply of the unit arrives in pieces, which is no error.
  E1Upload upload({EthernetFault::Kind::Split, 333});
  upload.f.h.dialogs.expectMessage("Operation complete.");
  upload.run();
  EXPECT_EQ(upload.f.h.main->connection().lastOutcome(), UploadOutcome::Completed);

  std::vector<std::pair<EventKind, int>> expected;
  for (int page = 1; page <= 20; ++page) {
    expected.emplace_back(EventKind::Page, page);
    if (page == 12) expected.emplace_back(EventKind::SecondHalf, 12);  // page25.tag into bank 25
  }
  expected.emplace_back(EventKind::Page, 0);
  EXPECT_EQ(upload.banks(), expected);

  const auto memory = upload.f.unit->memory();
  for (int page = 1; page <= 20; ++page) {
    auto words = demoPage(page);
    if (page == 15) words[16] = upload.options.identity.moduleWord;  // the unit's module slots
    if (page == 12) {
      words.resize(kBankWords, 0xFFFF);
      const auto second = demoPage(25);
      words.insert(words.end(), second.begin(), second.end());
    }
    EXPECT_EQ(memory.flash.at(page), words) << "page " << page;
  }
  EXPECT_EQ(memory.ramProgram.size(), 64u) << "bootgra.tag";

  const auto& zero = memory.flash.at(0);
  ASSERT_EQ(zero.size(), static_cast<std::size_t>(kWordsPerPage));
  EXPECT_EQ(zero[4], 200);
  EXPECT_EQ(zero[14], 'p' | ('c' << 8));
  EXPECT_EQ(lowBytes(zero, 70, 10), std::string("ACME TEL \0", 10)) << "the client name as the window showed it";
  EXPECT_EQ(lowBytes(zero, 87, 9), "12.34.567");
  EXPECT_EQ(lowBytes(zero, 98, 8), "12-34-56");
  for (std::size_t word = 112; word <= 136; ++word) {
    EXPECT_EQ(zero[word], unitsim::moduleAreaWord(word)) << "the unit's own word " << word;
  }
  EXPECT_EQ(zero[156], 0x0050);
  EXPECT_EQ(zero[157], 0xC27F);
  EXPECT_EQ(zero[158], 0x8000 + 4095 - (4567 & 0x0FFF)) << "from the serial number";
  // The page file holds 184 and 185 there; the unit keeps its own calibration.
  EXPECT_EQ(zero[184], upload.options.identity.calibrationWords[0]);
  EXPECT_EQ(zero[185], upload.options.identity.calibrationWords[1]);
  EXPECT_TRUE(upload.f.logHas("FLASH successfully written!"));
  EXPECT_FALSE(upload.f.logHas("The first half of page")) << "every page fits one half";
  const auto result = upload.f.h.main->connection().lastResult();
  EXPECT_EQ(result->written.banks, static_cast<int>(expected.size()));
  EXPECT_EQ(result->written.pages.size(), 21u);
  EXPECT_EQ(result->written.pages.back(), 0);
  EXPECT_EQ(result->unitAsRead.serialNumber, "12.34.567");
  EXPECT_EQ(result->unitAsWritten.serialNumber, "12.34.567");
}

// Two hundred peers that connect and hang up at once reach the port before the unit: each is let
// go, and the unit after them is written to the end.
// The unit holds every page of the set after a whole update: its serial interruption record goes.
TEST(EthernetUpload, AWholeUpdateErasesTheUnitsSerialInterruptionRecord) {
  E1Upload upload;
  auto& ini = upload.f.h.main->programIni();
  const std::string thisUnit = std::to_string(unitsim::familyCodeOf(EquipmentModel::E1)) + "/12.34.567/ACME%20TEL";
  ini.writeString("ErroSerial", thisUnit, "6/0123456789abcdef");
  upload.f.h.dialogs.expectMessage("Operation complete.");
  upload.run();
  EXPECT_EQ(upload.f.h.main->connection().lastOutcome(), UploadOutcome::Completed);
  EXPECT_FALSE(ini.sectionExists("ErroSerial"));
}

TEST(EthernetUpload, TheUnitAfterTwoHundredStrayConnectionsIsWrittenToTheEnd) {
  E1Upload upload;
  auto& m = *upload.f.h.main;
  upload.f.h.dialogs.expectMessage("Operation complete.");
  m.connection().ButIniciarClick();
  const std::uint16_t port = m.ethernetLink().listeningPort();
  for (int stray = 0; stray < 200; ++stray) ASSERT_TRUE(test::StrayPeer(port).connected()) << stray;
  upload.options.port = port;
  upload.f.unit.emplace(upload.options);
  upload.f.unit->start();
  upload.f.unit->finish();
  ASSERT_TRUE(upload.f.waitForConnectionEnd());
  EXPECT_EQ(m.connection().lastOutcome(), UploadOutcome::Completed);
  EXPECT_EQ(upload.banks().size(), 22u) << "every bank, page 0 last";
  EXPECT_EQ(upload.f.logCount(m.text(TextId::MsgDisconnectedSuffix)), 201) << "the strays, then the unit at the end";
  EXPECT_FALSE(upload.f.logHas("Timeout error, try again."));
}

// A unit that closes the connection mid-update is told as such, with the pages it holds.
TEST(EthernetUpload, AUnitThatClosesTheConnectionMidwayIsToldWithThePagesItHolds) {
  // Seven block reads identify the unit; page 1 and 2 are written and read back (two more).
  E1Upload upload({EthernetFault::Kind::CloseAtRead, 10});
  upload.f.h.dialogs.expectMessage("The unit closed the connection.\nPages the unit holds from this update: 1, 2, 3.");
  upload.f.h.dialogs.expectMessage("Error while uploading the unit!");
  upload.run();
  const auto result = upload.f.h.main->connection().lastResult();
  EXPECT_EQ(result->reason, FailureReason::UnitClosedConnection);
  EXPECT_EQ(result->written.pages, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(upload.f.logHas("Timeout error, try again."));
}

TEST(EthernetUpload, ACorruptReadBackAsksAndYesRewritesOnlyThatHalf) {
  E1Upload upload({EthernetFault::Kind::CorruptReadBacks, 1});
  upload.f.h.dialogs.expectMessage("FLASH integrity compromised. Do you wish to re-write it?", ui::Answer::Yes);
  upload.f.h.dialogs.expectMessage("Operation complete.");
  upload.run();
  const auto banks = upload.banks();
  ASSERT_GE(banks.size(), 3u);
  EXPECT_EQ(banks[0], std::make_pair(EventKind::Page, 1));
  EXPECT_EQ(banks[1], std::make_pair(EventKind::Page, 1)) << "page 1 again";
  EXPECT_EQ(banks[2], std::make_pair(EventKind::Page, 2)) << "and every other half once";
  EXPECT_EQ(banks.size(), 23u);
  EXPECT_EQ(upload.f.unit->memory().flash.at(1), demoPage(1));
}

TEST(EthernetUpload, ACorruptReadBackAnsweredNoFailsTheUploadAndPageZeroStaysTheUnits) {
  E1Upload upload({EthernetFault::Kind::CorruptReadBacks, 1});
  upload.f.h.dialogs.expectMessage("FLASH integrity compromised. Do you wish to re-write it?", ui::Answer::No);
  upload.f.h.dialogs.expectMessage("Error while uploading the unit!");
  upload.run();
  EXPECT_EQ(upload.banks(), (std::vector<std::pair<EventKind, int>>{{EventKind::Page, 1}}));
  EXPECT_EQ(upload.f.unit->memory().flash.at(0), unitsim::buildPageZeroWords(upload.options.identity));
  EXPECT_EQ(upload.f.h.main->connection().lastOutcome(), UploadOutcome::Failed);
  const auto result = upload.f.h.main->connection().lastResult();
  EXPECT_EQ(result->reason, FailureReason::OperatorDeclined);
  EXPECT_EQ(result->written.pages, std::vector<int>{1});
}

TEST(EthernetUpload, AUnitThatStopsAnsweringOrAnswersShortMidwayFailsTheUploadAndKeepsItsPageZero) {
  struct Case {
    EthernetFault fault;
    const char* message;
  };
  const Case cases[] = {
      {{EthernetFault::Kind::Silent, 30}, "Timeout error, try again."},
      // Seven block reads identify the unit; the eighth is page 1's read-back.
      {{EthernetFault::Kind::ShortRead, 8}, "Error getting data from the Ethernet. Incomplete packet."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    E1Upload upload(c.fault);
    upload.f.h.main->ethernetLink().setReplyTimeLimit(300ms);
    upload.f.h.dialogs.expectMessage(c.message);
    upload.f.h.dialogs.expectMessage("Error while uploading the unit!");
    upload.run();
    EXPECT_EQ(upload.f.h.main->connection().lastOutcome(), UploadOutcome::Failed);
    EXPECT_EQ(upload.f.h.main->connection().lastResult()->reason, FailureReason::ConnectionLost);
    EXPECT_EQ(upload.f.h.main->connection().lastResult()->detail, c.message);
    EXPECT_EQ(upload.f.unit->memory().flash.at(0), unitsim::buildPageZeroWords(upload.options.identity));
  }
}

TEST(EthernetUpload, ADamagedPageFileAnywhereInTheRunIsFoundBeforeTheFirstWordIsSent) {
  // page25.tag is the second half of page 12, sent only because page 12 fills one bank. The
  // files are read side by side; of two damaged ones the first in the run's order is named.
  struct Case {
    std::vector<const char*> damaged;
    const char* named;
  };
  for (const Case& c : {Case{{"page5.tag"}, "page5.tag"}, Case{{"page25.tag"}, "page25.tag"},
                        Case{{"page19.tag", "page3.tag"}, "page3.tag"}}) {
    SCOPED_TRACE(c.named);
    E1Upload upload;
    const auto folder = upload.f.h.programDir() / "RQV527E1" / "HARD_PF";
    for (const char* damaged : c.damaged) std::filesystem::resize_file(folder / damaged, 300);
    const auto file = folder / c.named;
    upload.f.h.dialogs.expectMessage("Error opening " + file.string() + "!");
    upload.f.h.dialogs.expectMessage("Error while uploading the unit!");
    upload.run();
    EXPECT_EQ(upload.f.h.main->connection().lastOutcome(), UploadOutcome::Failed);
    EXPECT_EQ(upload.f.h.main->connection().lastResult()->reason, FailureReason::PageFileRefused);
    EXPECT_EQ(upload.f.h.main->connection().lastResult()->detail, "Error opening " + file.string() + "!");
    EXPECT_TRUE(upload.banks().empty());
    EXPECT_TRUE(upload.f.unit->memory().ramProgram.empty()) << "not even the writer was sent";
  }
}

// Another uploader's package fetch holds the program folder's package turn (here the test): the
// page files are read only in the turn, so a unit never gets part of one package and part of
// the next. An upload waiting for it sends nothing and ends when the operator cancels; one whose
// turn comes writes the unit whole, with the files as the fetch left them, and records their
// version.
TEST(EthernetUpload, ThePageFilesAreReadOnlyInTheProgramFoldersPackageTurn) {
  for (const bool cancelled : {true, false}) {
    SCOPED_TRACE(cancelled ? "cancelled while waiting" : "the turn comes");
    E1Upload upload;
    upload.f.h.main->brandIni().writeString("Version", "VER_E1", "1");
    const auto turnFile = upload.f.h.programDir() / ".kad-packages.lock";
    std::ofstream(turnFile).close();
    auto turn = platform::ExclusiveLock::tryTake(turnFile);
    ASSERT_TRUE(turn.has_value());
    upload.f.h.dialogs.expectMessage(cancelled ? "Operation aborted!" : "Operation complete.");
    upload.f.connect(upload.options);
    ASSERT_TRUE(upload.f.waitForLog("Waiting for another uploader to finish downloading page files..."));
    const auto newPageOne = demoPage(7);
    if (cancelled) {
      upload.f.h.main->connection().ButCancelarClick();
    } else {
      std::ofstream(upload.f.h.programDir() / "RQV527E1" / "HARD_PF" / "page1.tag", std::ios::binary)
          << unitsim::pageFileText(0x8000, newPageOne);
      upload.f.h.main->brandIni().writeString("Version", "VER_E1", "2");
      turn.reset();
    }
    upload.f.unit->finish();
    ASSERT_TRUE(upload.f.waitForConnectionEnd());
    if (cancelled) {
      EXPECT_EQ(upload.f.h.main->connection().lastOutcome(), UploadOutcome::Cancelled);
      EXPECT_TRUE(upload.f.unit->memory().ramProgram.empty()) << "not even the writer was sent";
      EXPECT_TRUE(upload.banks().empty());
    } else {
      EXPECT_EQ(upload.f.h.main->connection().lastOutcome(), UploadOutcome::Completed);
      EXPECT_EQ(upload.banks().size(), 22u);
      EXPECT_EQ(upload.f.unit->memory().flash.at(1), newPageOne);
      EXPECT_EQ(upload.f.h.main->connection().lastResult()->pageSetVersion, "2");
    }
  }
}

// A read-back reply with one word more than asked for, in the same packet: the extra bytes
// would be taken as the next acknowledgement, so the reply is the wrong length and the upload
// stops there, before page 1 is followed by anything.
TEST(EthernetUpload, AReadBackLongerThanAskedFailsTheUploadAndNothingAfterItIsWritten) {
  // Seven block reads identify the unit; the eighth is page 1's read-back.
  E1Upload upload({EthernetFault::Kind::LongRead, 8});
  upload.f.h.dialogs.expectMessage("Error getting data from the Ethernet. Incomplete packet.");
  upload.f.h.dialogs.expectMessage("Error while uploading the unit!");
  upload.run();
  EXPECT_EQ(upload.f.h.main->connection().lastOutcome(), UploadOutcome::Failed);
  EXPECT_EQ(upload.banks(), (std::vector<std::pair<EventKind, int>>{{EventKind::Page, 1}}));
  EXPECT_EQ(upload.f.unit->memory().flash.at(0), unitsim::buildPageZeroWords(upload.options.identity));
  EXPECT_FALSE(upload.f.logHas("Operation complete."));
}

}  // namespace
}  // namespace kad
