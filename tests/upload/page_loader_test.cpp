// The page checks and the personal data as the main window runs them: texts, dialogs, log.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <numeric>

#include "pagesets/page_file.h"
#include "platform/serial_port.h"
#include "shell/kad_main.h"
#include "support/kad_harness.h"
#include "support/usb_fixture.h"

namespace kad {
namespace {

using test::KadHarness;

// A window past its first start, so no start-up question is asked.
TKadMain& started(KadHarness& h) {
  // Written before start so that the harness finds the language and the Atualiza setting at
  // start-up; the Automatico value is kept exactly as written.
  h.writeFile("DORN.ini", "[Config]\nLanguage=English\n[Atualiza]\nAutomatico=N?o\n");
  return h.start();
}

// Returns an empty string rather than reading past an empty log.
std::string lastLine(const KadHarness& h) { return h.log().empty() ? std::string() : h.log().back(); }

// Creates missing folders first. Binary mode writes the page text byte for byte, with no newline
// translation.
void writeText(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The last `count` lines of the log.
std::vector<std::string> lastLines(const KadHarness& h, std::size_t count) {
  // The log is copied once, and min keeps the range inside it: asking for 3 lines of a 2-line log
  // returns both lines.
  const auto log = h.log();
  return {log.end() - static_cast<std::ptrdiff_t>(std::min(count, log.size())), log.end()};
}

TEST(LoadPageFileWindow, LogsAroundTheLoadAndStepsTheBarOncePerRecord) {
  KadHarness h;
  TKadMain& main = started(h);
  main.links().setLinkMode(LinkMode::Serial);
  // Filled with 0x100, 0x101, and so on, so every word differs and a misplaced word shows in the
  // comparison.
  std::vector<std::uint16_t> words(24);  // three records of the test files' eight words at most
  std::iota(words.begin(), words.end(), std::uint16_t{0x100});
  const auto file = h.dir.path() / "pages" / "page3.tag";
  writeText(file, unitsim::pageFileText(0x8000, words));
  // A bar left at 0 of 10 must end at 3 of 3, one step for each record of the file.
  main.progress().setCurrent(0, 10);  // a bar left by an earlier page

  ASSERT_TRUE(main.pages().LoadPageFile(file, main.connection().takePlan()));
  EXPECT_EQ(main.pages().image().words, words);
  EXPECT_EQ(main.progress().read().current.max, 3);
  EXPECT_EQ(main.progress().read().current.position, 3);
  EXPECT_EQ(lastLines(h, 2), (std::vector<std::string>{"Opening page3.tag...", "page3.tag opened."}));
  EXPECT_TRUE(h.dialogs.shown().empty());
}

// The cases show the load address taken only for a file in the program folder on the Serial or
// Ethernet link. The page-set flag is set only for the lower-case x50r.tag, and only a USB load
// writes the exchange file.
TEST(LoadPageFileWindow, LoadAddressX50rFlagAndUsbRecordFollowTheFileAndTheLink) {
  struct Case {
    bool inProgramDir;
    const char* name;
    LinkMode link;
    bool addressTaken;
    bool x50r;
  };
  const Case cases[] = {
      {true, "user.tag", LinkMode::Serial, true, false},     {true, "bootgra.tag", LinkMode::Ethernet, true, false},
      {true, "user.tag", LinkMode::USB, false, false},       {false, "user.tag", LinkMode::Serial, false, false},
      {false, "x50r.tag", LinkMode::USB, false, true},       {false, "X50R.TAG", LinkMode::Serial, false, false},
  };
  KadHarness h;
  TKadMain& main = started(h);
  // The USB exchange file lives under this fake unit drive, and it is rewritten with zeros before
  // each case.
  main.usb().state().unitDriveRoot = h.dir.path() / "unit";
  const auto exchangeFile = main.usb().state().unitDriveRoot / "firmware.bin";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.inProgramDir ? " in the program folder, link " : " in a page set, link ") +
                 std::to_string(static_cast<int>(c.link)));
    // Reset to 4096 zero bytes, so a first byte of 0xF0 can only come from this case's send.
    writeText(exchangeFile, std::string(4096, '\0'));
    const auto file = (c.inProgramDir ? h.programDir() : h.dir.path() / "pages" / "") / c.name;
    writeText(file, unitsim::pageFileText(0x8000, {0x0A0B, 0x0C0D}));  // its header's load address is 0x8000
    main.links().setLinkMode(c.link);
    // Preset values that the file's 0x8000 header address and the x50r flag must either replace or
    // leave alone.
    main.pages().image().loadAddress = 0x1234;
    main.pages().pageSet().x50rLoaded = false;

    // On USB the updater loads each page and sends it; the other links only load it here.
    const UploadPlan plan = main.connection().takePlan();
    // A new plan is taken after the link mode is set, so the plan reflects this case's link.
    ASSERT_TRUE(c.link == LinkMode::USB ? main.usb().loadAndSendPage(file, plan) : main.pages().LoadPageFile(file, plan));
    EXPECT_EQ(main.pages().image().loadAddress, c.addressTaken ? 0x8000 : 0x1234);
    EXPECT_EQ(main.pages().pageSet().x50rLoaded, c.x50r);
    const std::string name = c.name;
    std::vector<std::string> expected = {"Opening " + name + "...", name + " opened."};
    // On USB the page goes out as a record of the exchange file between the two lines.
    if (c.link == LinkMode::USB) expected.insert(expected.begin() + 1, "Page " + name + " successfully sent.");
    EXPECT_EQ(lastLines(h, expected.size()), expected);
    std::ifstream record(exchangeFile, std::ios::binary);
    // Only the first byte of the exchange record is checked: 0xF0 after a USB send, or the
    // untouched zero otherwise.
    EXPECT_EQ(record.get(), c.link == LinkMode::USB ? 0xF0 : 0x00);
  }
}

// A serial line that opens and takes every call: the port of a connection that left the window.
class OpenQuietLine final : public platform::SerialDevice {
 public:
  bool open(const std::filesystem::path&) override { return true; }
  bool configureLine(int, bool) override { return true; }
  bool setReadReturnsAtOnce() override { return true; }
  bool setRts(bool) override { return true; }
  bool writeByte(std::uint8_t) override { return true; }
  bool waitForByte() override { return false; }
  bool drain() override { return true; }
  std::size_t readAvailable(std::uint8_t*, std::size_t) override { return 0; }
  void purge() override {}
  void interrupt() override {}
  void close() override {}
  int lastError() const override { return 0; }
};

TEST(LoadPageFileWindow, UnreadableOrMalformedFileEndsTheConnection) {
  // Three words give a short, valid file; the cases below are broken versions of it.
  const std::string good = unitsim::pageFileText(0x8000, {1, 2, 3});
  struct Case {
    const char* what;
    std::optional<std::string> text;  // none: the file is missing
  };
  // The cases are: no file at all; the text cut before its last ':'; a token far longer than a
  // record holds; and a record whose tag is not '7'.
  const Case cases[] = {
      {"missing", std::nullopt},
      {"no end token", good.substr(0, good.rfind(':'))},
      {"token too long", "K0000PAGEXTAG98000B" + std::string(100, '1') + "7F00F\n:\n"},
      {"record without the '7' tag", "K0000PAGEXTAG98000B1234B5678BF00F\n:\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KadHarness h;
    // Each harness gets a fresh quiet line from this factory, so opening the COM port below
    // succeeds.
    h.serialDevice = [] { return std::make_unique<OpenQuietLine>(); };
    TKadMain& main = started(h);
    main.links().setLinkMode(LinkMode::Serial);
    // Leftover words that a failed load must clear.
    main.pages().image().words = {7, 7, 7};
    // As a connection leaves the window, its port open.
    ASSERT_TRUE(main.serial().OpenSerialPort(main.links().serialDevice(), main.links().comPortName(), false));
    // The flags and buttons are set as a running connection leaves them, so the checks at the end
    // show that the failed load ended it.
    main.connectionFlags().connectionClosed = false;
    main["ButIniciar"].setEnabled(false);
    main["ButCancelar"].setEnabled(true);
    const auto file = h.dir.path() / "pages" / "page4.tag";
    if (c.text) writeText(file, *c.text);
    const std::string message = "Error opening " + file.string() + "!";
    h.dialogs.expectMessage(message);

    // One box with the file's full path is shown, then the connection end logs the serial close
    // after the error line.
    EXPECT_FALSE(main.pages().LoadPageFile(file, main.connection().takePlan()));
    ASSERT_EQ(h.dialogs.shown().size(), 1u);
    EXPECT_EQ(h.dialogs.shown()[0].title, "Error");
    EXPECT_EQ(h.dialogs.shown()[0].text, message);
    // The connection end closes the serial port after the error line.
    EXPECT_EQ(lastLines(h, 3),
              (std::vector<std::string>{"Opening page4.tag...", message, "Serial connection closed."}));
    EXPECT_TRUE(main.pages().image().words.empty());
    EXPECT_TRUE(main.connectionFlags().connectionClosed);
    EXPECT_TRUE(main["ButIniciar"].enabled());
    EXPECT_FALSE(main["ButCancelar"].enabled());
  }
}

// Each case gives the current model, the equipment code and format words of page0.tag, whether the
// check passes, and whether the "pages newer than program" box is shown.
TEST(CheckPageSetForUnitWindow, ChecksPageZeroOfThePageSet) {
  struct Case {
    EquipmentModel model;
    std::uint16_t code;
    std::uint16_t format;
    bool passes;
    bool newerBox;
  };
  const Case cases[] = {
      {EquipmentModel::E1, 202, 6, true, false},  {EquipmentModel::E1, 200, 0, true, false},
      {EquipmentModel::E1, 200, 7, false, true},  {EquipmentModel::T1, 201, 1, false, false},
      {EquipmentModel::T1, 201, 2, true, false},  {EquipmentModel::DSL2, 300, 0, false, false},
  };
  KadHarness h;
  TKadMain& main = started(h);
  main.links().setLinkMode(LinkMode::Serial);
  const std::filesystem::path pageSet = h.dir.path() / "pages";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.model)) + " code " + std::to_string(c.code) + " format " +
                 std::to_string(c.format));
    main.models().setCurrentModel(c.model);
    // Preset to the opposite of what a passing E1 check must leave, so a check that never writes
    // the flag fails the comparison at the end.
    main.unitChecks().editIdentity([&](UnitIdentity& unit) { unit.FamilyCode202 = c.code != 202; });  // the check must set or clear it
    std::vector<std::uint16_t> words(20, 0);
    words[kEquipmentCodeWord] = c.code;
    words[kFormatVersionWord] = c.format;
    writeText(pageSet / "page0.tag", unitsim::pageFileText(0x8000, words));
    // Boxes from earlier cases stay in the list, so only the growth from this count is checked.
    const auto boxes = h.dialogs.shown().size();
    if (c.newerBox) h.dialogs.expectMessage(main.text(TextId::MsgPagesNewerThanProgram));

    // The plan is taken for this page set, whose page0.tag was just rewritten for this case.
    EXPECT_EQ(main.pages().CheckPageSetForUnit(main.connection().takePlan(pageSet)), c.passes);
    const auto log = h.log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "page0.tag opened.");
    // The box is looked at only once it is known to be there: a check that shows none fails here.
    const auto shown = h.dialogs.shown();
    ASSERT_EQ(shown.size(), boxes + (c.newerBox ? 1 : 0));
    if (c.newerBox) {
      EXPECT_EQ(shown.back().title, "Error");
    }
    if (c.model == EquipmentModel::E1 && c.passes) {
      EXPECT_EQ(main.unitChecks().identity().FamilyCode202, c.code == 202);
    }
  }
}

// Makes a 40-word page image that is all zero except the hardware type word.
void loadPageWithType(TKadMain& main, std::uint16_t type) {
  main.pages().image().words.assign(40, 0);
  main.pages().image().words[kHardwareTypeWord] = type;
}

TEST(CheckPageHardwareTypeWindow, RefusedMismatchForgetsTheFirmwareFolders) {
  KadHarness h("Cliente");
  // A Diretorios section that the refused mismatch must remove from the program ini.
  h.writeFile("KAD.ini", "[Diretorios]\nDir0=/firmware/E1\n");
  TKadMain& main = started(h);
  ASSERT_TRUE(main.programIni().sectionExists("Diretorios"));
  main.unitChecks().editIdentity([&](UnitIdentity& unit) { unit.hardwareType = 0x636E; });
  main.unitChecks().editIdentity([&](UnitIdentity& unit) { unit.hardwareTypeText = "nc"; });
  loadPageWithType(main, 0x6370);
  h.dialogs.expectMessage("pc\n");
  // Under this harness the mismatch is refused without a question, and the one error box spells
  // out both types.
  EXPECT_FALSE(main.pages().CheckPageHardwareType(main.connection().takePlan()));
  ASSERT_FALSE(h.dialogs.shown().empty());
  const auto box = h.dialogs.shown().back();
  EXPECT_EQ(box.title, main.text(TextId::TitleError));
  EXPECT_EQ(box.text, main.text(TextId::MsgImpossibleContinue) + main.text(TextId::MsgSoftwareForHw) + "pc\n" +
                          main.text(TextId::MsgUnitHwType) + "nc\n" + main.text(TextId::MsgCheckFolderHw));
  EXPECT_FALSE(main.programIni().sectionExists("Diretorios"));
}

// Under this harness a mismatch asks whether to go on. A Yes is kept, so a later page of yet
// another type passes with no second box.
TEST(CheckPageHardwareTypeWindow, OneAcceptedMismatchCoversLaterPages) {
  KadHarness h("Engenharia");
  TKadMain& main = started(h);
  main.unitChecks().editIdentity([&](UnitIdentity& unit) { unit.hardwareType = 0x636E; });
  main.unitChecks().editIdentity([&](UnitIdentity& unit) { unit.hardwareTypeText = "nc"; });
  loadPageWithType(main, 0x0070);
  h.dialogs.expectMessage(main.text(TextId::MsgAskGoOn), ui::Answer::Yes);
  EXPECT_TRUE(main.pages().CheckPageHardwareType(main.connection().takePlan()));
  // The asked text gives the page's type, then the unit's, then a blank line before the question.
  EXPECT_EQ(h.dialogs.shown().back().text, main.text(TextId::MsgSoftwareForHw) + "p\n" +
                                               main.text(TextId::MsgUnitHwType) + "nc\n\n" +
                                               main.text(TextId::MsgAskGoOn));
  loadPageWithType(main, 0x8B00);
  EXPECT_TRUE(main.pages().CheckPageHardwareType(main.connection().takePlan()));  // no second question
  EXPECT_EQ(h.dialogs.shown().size(), 1u);
}

TEST(CheckPageHardwareTypeWindow, AnsweringNoFails) {
  KadHarness h("Cliente");
  TKadMain& main = started(h);
  main.unitChecks().editIdentity([&](UnitIdentity& unit) { unit.hardwareType = kOldHardwareType; });
  main.unitChecks().editIdentity([&](UnitIdentity& unit) { unit.hardwareTypeText = "OLD"; });
  loadPageWithType(main, 0x6370);
  h.dialogs.expectMessage(main.text(TextId::MsgAskGoOn), ui::Answer::No);
  EXPECT_FALSE(main.pages().CheckPageHardwareType(main.connection().takePlan()));
  // A No answer must not be recorded as accepted, so the next page would ask again.
  EXPECT_FALSE(main.pages().checks().hardwareMismatchAccepted);
}

TEST(VerifyPageReadBackWindow, LogsTheVerdict) {
  KadHarness h;
  TKadMain& main = started(h);
  // Page 15 is current and the read-back equals the image, but word 16 of page 15 must hold the
  // module word, so this read-back is judged corrupt.
  main.pages().image().words.assign(20, 0x1111);
  main.pages().pageSet().currentPage = 15;
  main.personal().data().moduleWord = 0x1534;
  main.pages().checks().readBackWords = main.pages().image().words;
  EXPECT_FALSE(main.pages().VerifyPageReadBack(0, main.connection().takePlan()));  // word 16 must be the module word
  EXPECT_EQ(lastLine(h), main.text(TextId::MsgFileCorrupted));
  main.pages().checks().readBackWords[16] = 0x1534;
  EXPECT_TRUE(main.pages().VerifyPageReadBack(0, main.connection().takePlan()));
  EXPECT_EQ(lastLine(h), main.text(TextId::MsgIntegrityOk));
  // The checking line comes just before the verdict line.
  EXPECT_EQ(h.log()[h.log().size() - 2], main.text(TextId::MsgCheckingIntegrity));
}

TEST(PersonalDataWindow, ClientBlockFromTheWindowFields) {
  KadHarness h;
  TKadMain& main = started(h);
  main["EditNomeCliente"].setText("ACME");
  main["MaskNSerie"].setText("12.34.567");
  main["EditCPU"].setText("2");
  main["EditEquip"].setText("10");
  main["EditBateria"].setText("1");
  // Module slots, two selected modules and the unit's words 128 to 136 fill the parts of the block
  // that do not come from window fields.
  main.personal().data().moduleSlots = {0, 2, 3, 4};
  main.personal().setModuleSelected(1, true);
  main.personal().setModuleSelected(5, true);
  main.personal().data().unitWords128To136.fill(0x0202);
  // The client block as an upload started now builds it, from the window's fields.
  const auto buildClientBlock = [&main] {
    const UploadPlan plan = main.connection().takePlan();
    return main.personal().BuildClientBlock(plan.clientFields(), plan.options.eraseCalibration);
  };
  // The block is 68 words long. Word 0 holds the first name letter, word 27 is 12, word 58 comes
  // from the unit's words, and the last word is 0x1534.
  EXPECT_EQ(buildClientBlock(), 68u);
  EXPECT_EQ(main.personal().clientBlock()[0], 'A');
  EXPECT_EQ(main.personal().clientBlock()[27], 12);
  EXPECT_EQ(main.personal().clientBlock()[58], 0x0202);
  EXPECT_EQ(main.personal().clientBlock()[67], 0x1534);

  // With erase checked, word 58 is 0xFFFF instead of the unit's 0x0202.
  main["chkApagar"].setChecked(true);
  buildClientBlock();
  EXPECT_EQ(main.personal().clientBlock()[58], 0xFFFF);

  // The Ethernet address is built from the current model and the serial number text in the window.
  main.personal().BuildEthernetAddress(main.models().currentModel(), main["MaskNSerie"].text());
  EXPECT_EQ(main.personal().data().ethernetAddressWords[2], 0x8E28);
}

}  // namespace
}  // namespace kad
