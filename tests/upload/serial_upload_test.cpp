// Serial uploads from the RAM writer to page 0, against the simulated unit on an in-memory
// line: what ends up in the unit's FLASH banks, its RAM and its handshakes.
#include "upload/serial_upload.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

#include "demo_data.h"
#include "support/in_memory_unit_line.h"
#include "ui/timers.h"

namespace kad {
namespace {

using test::InMemorySerial;
using Banks = std::vector<int>;
using Words = std::vector<std::uint16_t>;
using namespace std::chrono_literals;

// The load address written into user.tag's file text. The first routine the unit records must
// start here, although the first test reads the writer's words back from low memory at 0x0800.
constexpr std::uint16_t kUserLoadAddress = 0x0900;

// Packs a two-character hardware type into one word, the first character in the low byte and the
// second in the high byte. For example, "pc" gives 0x70 | 0x63 << 8 = 0x6370. The string is
// expected to hold at least two characters.
std::uint16_t typeWord(const std::string& type) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(type[0]) | static_cast<unsigned char>(type[1]) << 8);
}

// A page of `count` words marked with `mark`, of the unit's hardware type.
Words pageWords(std::uint16_t mark, std::size_t count, std::uint16_t hardware) {
  // Word i is mark in the high byte and the low eight bits of i in the low byte, so with mark 0x22
  // word 3 is 0x2203, and the low byte repeats every 256 words. Each page file's content can
  // therefore be told apart by its high byte.
  Words words(count);
  for (std::size_t i = 0; i < count; ++i) words[i] = static_cast<std::uint16_t>(mark << 8 | (i & 0xFF));
  // Word 14 carries the hardware type; the upload compares it with the unit's type. Pages shorter
  // than 15 words, such as the 40-word writers built with hardware 0, get no such field.
  if (count > 14) words[14] = hardware;
  return words;
}

// Collects the low byte of each word from first to first + count as characters, because page 0
// stores text one character per word. The caller must keep first + count within the vector.
std::string lowBytes(const Words& words, std::size_t first, std::size_t count) {
  std::string text;
  for (std::size_t i = first; i < first + count; ++i) text += static_cast<char>(words[i] & 0xFF);
  return text;
}

// A connected window in the given build on a simulated serial unit, its program directory
// holding the two RAM writers and a page set of marked pages of the unit's hardware type. The
// tests start the upload themselves.
class SerialUploadRun {
 public:
  // Builds a complete program folder before any test action. user.tag goes at kUserLoadAddress and
  // flash_r2.tag at the default 0x8000, both in the program directory. Page 0, pages 1 to 25 and
  // nine module files go in the page set, and each is remembered through setPage.
  explicit SerialUploadRun(unitsim::UnitIdentity identity = {}, const char* profile = "Cliente",
                           unitsim::SerialFault fault = {}, bool inBootLoader = false)
      : s(fault, profile, identity, inBootLoader), identity_(identity) {
    selectUnitsModel();
    writeFile(s.h.programDir() / "user.tag", pageWords(0x11, 40, 0), kUserLoadAddress);
    writeFile(s.h.programDir() / "flash_r2.tag", pageWords(0x22, 30, 0));
    std::filesystem::create_directories(pageSet());
    // Page 0 has 200 words with the unit's hardware type in word 14. Word 4 then gets the family
    // code that the page set stands for.
    Words zero = pageWords(0x00, 200, hardware());
    // The page set's equipment code: the TIMSK shares the TIM's page sets.
    zero[4] = unitsim::familyCodeOf(identity.model == EquipmentModel::TIMSK ? EquipmentModel::TIM : identity.model);
    zero[5] = 2;
    setPage("page0.tag", zero);
    // Each of pages 1 to 25 is marked with its own number, so page 12 starts 0x0C00. Page 25 is
    // there to be the second half of page 12 in the E1 sequence.
    for (int page = 1; page <= 25; ++page) setPage(pageFileName(page), pageWords(static_cast<std::uint16_t>(page), 200, hardware()));
    // The module files take marks 0x40 upward in list order, so x25.tag is 0x40 and eth.tag is
    // 0x48. These marks stay clear of every page number used here.
    std::uint16_t mark = 0x40;
    for (const char* module : {"x25.tag", "x50r.tag", "x50c.tag", "chdlc.tag", "dtmf.tag", "isdn.tag", "tc3.tag",
                               "pms.tag", "eth.tag"}) {
      setPage(module, pageWords(mark++, 200, hardware()));
    }
  }

  // The program restarts on the same folder (after the watchdog has fired).
  void restartProgram() {
    // The restarted program has a new main window. The model choice and the cleared
    // pressWritePages hook must therefore be applied again before connecting.
    s.startProgram();
    selectUnitsModel();
  }

  std::uint16_t hardware() const { return typeWord(identity_.hardwareType); }
  std::filesystem::path pageSet() const { return s.h.dir.path() / "pages"; }
  // Writes the file and keeps the same words in pages_, so tests compare banks against exactly
  // what is on disk. Calling it again for a name replaces both copies.
  void setPage(const std::string& name, Words words) {
    writeFile(pageSet() / name, words);
    pages_[name] = std::move(words);
  }
  // Uses at(), so asking for a name never passed to setPage throws std::out_of_range.
  const Words& page(const std::string& name) const { return pages_.at(name); }

  TKadMain& main() { return *s.h.main; }
  // The handshake count is read before the click, so the assertion checks for exactly one new
  // handshake from this connection. A failed ASSERT returns only from connect, and gtest still
  // marks the test as failed.
  void connect() {
    const int handshakes = s.unit.record().handshakes;
    main()["chkAllPages"].setChecked(true);  // the engineering build connects only with an option
    main()["ButIniciar"].click();
    main().serialConnection().joinConnectionThread();
    ASSERT_EQ(s.unit.record().handshakes, handshakes + 1) << "the unit was not reached";
  }
  // Ticks the write options as the operator left them, then runs the upload thread to its end.
  void upload(bool allPages, bool calibrationPage = false, const std::string& singlePage = "") {
    // Sets every write option each time, so one call never inherits options from an earlier one. A
    // non-empty singlePage ticks chkPageX and fills EditPag; otherwise EditPag holds "0". Joining
    // the thread makes the whole upload finish before upload returns.
    auto& m = main();
    m["chkAllPages"].setChecked(allPages);
    m["chkGravComPagCalib"].setChecked(calibrationPage);
    m["chkPageX"].setChecked(!singlePage.empty());
    m["EditPag"].setText(singlePage.empty() ? "0" : singlePage);
    m.connection().startUploadThread(pageSet());
    m.connection().joinUploadThread();
  }
  // Queues an expected dialog that contains part, to be answered with answer. It must be queued
  // before the action that shows the dialog, which is why tests call it before upload.
  void expectMessage(const std::string& part, ui::Answer answer = ui::Answer::Ok) {
    s.h.dialogs.expectMessage(part, answer);
  }

  const unitsim::SerialRecord& record() const { return s.unit.record(); }
  // Lists the banks in the order the unit programmed them. A bank programmed twice appears twice,
  // as in the resumed upload of unit A.
  Banks banks() const { return record().banks; }
  // The first words of a bank, as many as `expected` has.
  Words bankStart(int bank, std::size_t count) const {
    // Returns an empty vector for a bank never written. Otherwise it returns the first count
    // words, and count is expected not to exceed the bank's size.
    const Words* words = s.unit.bank(bank);
    if (!words) return {};
    return Words(words->begin(), words->begin() + static_cast<std::ptrdiff_t>(count));
  }
  // Reads count consecutive words of the unit's low memory. Each address is cast to 16 bits, so a
  // range that runs past 0xFFFF wraps to 0.
  Words lowMemory(std::uint16_t from, std::size_t count) const {
    Words words;
    for (std::size_t i = 0; i < count; ++i) words.push_back(s.unit.lowMemory(static_cast<std::uint16_t>(from + i)));
    return words;
  }
  // Matches a whole log line exactly, not a part of one.
  bool logHas(const std::string& line) const {
    const auto log = s.h.log();
    return std::find(log.begin(), log.end(), line) != log.end();
  }

  // The page set as the chosen entry of the engineering build's firmware-folder list.
  void choosePageSetInTheList() {
    // The list entry's text names an ini section, and that section's "Diretorio" key holds the
    // folder. The entry just added is the last one, so itemCount() - 1 selects it.
    main().programIni().writeString("Pages", "Diretorio", pageSet().string());
    main()["ComboDir"].addItem("Pages");
    main()["ComboDir"].setItemIndex(main()["ComboDir"].itemCount() - 1);
  }
  // "Estabelecer Conexão" with "Gravar LOADER" ticked or in the loader mode: the upload thread
  // starts at once and runs to its end.
  void uploadLoader() {
    // Unlike connect, this waits on the upload thread, not the connection thread. In these modes
    // the click starts the upload directly.
    auto& m = main();
    m["ButIniciar"].click();
    m.connection().joinUploadThread();
  }

  // The harness for the whole run: the program side (h), the simulated unit, the line and its byte
  // trace. It is public so tests can inspect and steer each part.
  InMemorySerial s;

 private:
  // Clears the pressWritePages hook on every start. Only models other than E1 are chosen in the
  // window, each with the serial radio button ticked.
  void selectUnitsModel() {
    auto& m = *s.h.main;
    m.connection().pressWritePages = nullptr;
    if (identity_.model != EquipmentModel::E1) {
      m.selectModel(identity_.model);
      m["RadioSerial"].setChecked(true);
    }
  }
  // The temporary stream is destroyed at the end of the statement, so the file is closed and
  // complete when writeFile returns.
  static void writeFile(const std::filesystem::path& file, const Words& words, std::uint16_t loadAddress = 0x8000) {
    std::ofstream(file, std::ios::binary) << unitsim::pageFileText(loadAddress, words);
  }
  unitsim::UnitIdentity identity_;
  std::map<std::string, Words> pages_;
};

// The defaults give the hardware type "pc" and the module word 0x4567 that the tests expect to
// find in page 15 and page 0.
unitsim::UnitIdentity unitOf(EquipmentModel model, std::string hardwareType = "pc", std::uint16_t moduleWord = 0x4567) {
  unitsim::UnitIdentity unit;
  unit.model = model;
  unit.hardwareType = std::move(hardwareType);
  unit.moduleWord = moduleWord;
  return unit;
}

TEST(SerialUpload, TwentyPagesThenPageZeroWithTheUnitsOwnData) {
  SerialUploadRun run;
  run.connect();
  run.expectMessage("Operation complete.");
  const auto started = run.s.h.clock.now();
  run.upload(true);
  EXPECT_EQ(run.main().connection().lastOutcome(), UploadOutcome::Completed);
  const auto result = run.main().connection().lastResult();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->reason, FailureReason::None);
  std::vector<int> pages;
  // Pages 1 to 20 in order, then page 0 last.
  for (int page = 1; page <= 20; ++page) pages.push_back(page);
  pages.push_back(0);
  EXPECT_EQ(result->written.pages, pages);
  // 20 page banks, plus bank 25 after page 12, plus bank 0, gives 22.
  EXPECT_EQ(result->written.banks, 22) << "twenty pages, the second half of page 12, page 0";
  EXPECT_EQ(result->unitAsRead.serialNumber, result->unitAsWritten.serialNumber);
  EXPECT_FALSE(result->unitAsRead.serialNumber.empty());
  EXPECT_LE(result->started, result->ended);

  Banks expected;
  // Page N goes to bank 2N, so page 20 lands in bank 40. Bank 25 follows bank 24 at page 12.
  for (int page = 1; page <= 20; ++page) {
    expected.push_back(2 * page);
    if (page == 12) expected.push_back(25);  // page25.tag, the second half of page 12
  }
  expected.push_back(0);
  EXPECT_EQ(run.banks(), expected);
  // One handshake in the whole run, so the E1 needs no greeting between pages.
  EXPECT_EQ(run.record().handshakes, 1) << "the E1 writer stays loaded";
  for (int page = 1; page <= 20; ++page) {
    Words words = run.page(pageFileName(page));
    // Page 15's word 16 is expected to hold the unit's module word 0x4567 instead of the file's
    // word.
    if (page == 15) words[16] = 0x4567;  // the unit's module slots
    EXPECT_EQ(run.bankStart(2 * page, words.size()), words) << "page " << page;
  }
  EXPECT_EQ(run.bankStart(25, 200), run.page("page25.tag"));
  // The RAM writer went to 0x0800 and was started at its load address.
  EXPECT_EQ(run.lowMemory(0x0800, 40), pageWords(0x11, 40, 0));
  ASSERT_FALSE(run.record().routines.empty());
  EXPECT_EQ(run.record().routines.front(), kUserLoadAddress);
  // One routine call starts the writer, then one call programs each of the 22 banks.
  EXPECT_EQ(run.record().routines.size(), 1u + 22u);
  EXPECT_EQ(run.s.unit.lowMemory(0x007E), 0x1234) << "the last pages' word came last";
  // The clock is the harness's, so the check runs in no real time. 22 banks at 400 ms each is at
  // least 8.8 s.
  EXPECT_GE(run.s.h.clock.now() - started, 22 * 400ms) << "the writer was given its time for each bank";

  // Page 0 as the unit holds it now: the page set's, with the unit's personal data laid in.
  const Words zero = run.bankStart(0, 200);
  ASSERT_EQ(zero.size(), 200u);
  EXPECT_EQ(zero[4], 200);
  EXPECT_EQ(zero[14], typeWord("pc"));
  // Built with a length so the embedded '\0' is counted as the tenth character.
  EXPECT_EQ(lowBytes(zero, 70, 10), std::string("ACME TEL \0", 10)) << "the client name as the window showed it";
  EXPECT_EQ(lowBytes(zero, 87, 9), "12.34.567");
  EXPECT_EQ(zero[137], 0x4567) << "the module word";
  EXPECT_EQ(zero[184], 0x1234) << "the unit's calibration";
  EXPECT_EQ(zero[185], 0x5678);
  EXPECT_EQ(zero[156], 0x0050);
  EXPECT_EQ(zero[157], 0xC27F);
  // With 4567 = 0x11D7, 4567 & 0x0FFF = 471. Then 4095 - 471 = 3624, and 0x8000 + 3624 = 0x8E28.
  EXPECT_EQ(zero[158], 0x8000 + 4095 - (4567 & 0x0FFF)) << "from the serial number";
  EXPECT_TRUE(run.logHas("Client data sent."));
  EXPECT_TRUE(run.logHas("Operation complete."));
  EXPECT_TRUE(run.main()["ButIniciar"].enabled());
}

// Each case gives the model, the write options, the banks in order, and after how many banks each
// handshake came. It also lists banks whose content must match a named file, and module slots set
// on the personal data.
TEST(SerialUpload, EachModelsPageSequenceWithItsHandshakes) {
  struct Case {
    const char* what;
    unitsim::UnitIdentity unit;
    bool calibrationPage;
    Banks banks;
    // A 0 means a handshake before any bank. The TIM's 0 to 7 means one before each page and one
    // more after the last.
    std::vector<std::size_t> handshakeAfterBanks;
    std::map<int, std::string> bankFiles;  // banks whose content comes from another file than pageN
    std::optional<ModuleSlots> slots = {};  // the unit's module slots, none chosen by the operator
  };
  const Case cases[] = {
      {"E1 of the 15-page line, X.50 in slot 3", unitOf(EquipmentModel::E1, "ab", 0x4517), false,
       {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 27, 28, 30, 0}, {0},
       {{18, "isdn.tag"}, {24, "tc3.tag"}, {26, "x50r.tag"}, {27, "x50c.tag"}, {28, "eth.tag"}},
       ModuleSlots{4, 5, 1, 7}},
      {"DSL2+", unitOf(EquipmentModel::DSL2), false, {2, 4, 6, 8, 20, 26, 0}, {0}, {}},
      // The TIM unit restarts after each page: greeted again before the next and after the last.
      {"TIM", unitOf(EquipmentModel::TIM), false, {2, 4, 8, 10, 12, 14, 16, 0}, {0, 1, 2, 3, 4, 5, 6, 7},
       {{2, "page2.tag"}, {4, "page4.tag"}, {8, "page8.tag"}, {16, "page16.tag"}}},
      {"TIM with the calibration page", unitOf(EquipmentModel::TIM), true, {2, 4, 6, 8, 10, 12, 14, 16, 0},
       {0, 1, 2, 3, 4, 5, 6, 7, 8}, {{6, "page6.tag"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SerialUploadRun run(c.unit);
    run.connect();
    // Unticks all eight module choices before setting the slots directly, so the slots alone
    // decide the module files in the sequence.
    if (c.slots) {
      for (int index = 0; index < 8; ++index) run.main().personal().setModuleSelected(index, false);
      run.main().personal().data().moduleSlots = *c.slots;
    }
    run.expectMessage("Operation complete.");
    // The calibration case writes with chkAllPages unticked and only the calibration option
    // ticked.
    run.upload(!c.calibrationPage, c.calibrationPage);
    EXPECT_EQ(run.banks(), c.banks);
    EXPECT_EQ(run.record().handshakeAfterBanks, c.handshakeAfterBanks);
    for (const auto& [bank, file] : c.bankFiles) EXPECT_EQ(run.bankStart(bank, 200), run.page(file)) << file;
    // The TIM path also loads flash_r2.tag at 0x0200, leaves 0x4321 at 0x0079 and programs page 0
    // through a routine at 0x0040. The other models end at 0x8002.
    if (c.unit.model == EquipmentModel::TIM) {
      EXPECT_EQ(run.lowMemory(0x0200, 30), pageWords(0x22, 30, 0)) << "flash_r2.tag";
      EXPECT_EQ(run.s.unit.lowMemory(0x0079), 0x4321);
      EXPECT_EQ(run.record().routines.back(), 0x0040) << "page 0 by the TIM writer";
    } else {
      EXPECT_EQ(run.record().routines.back(), 0x8002);
    }
    // In every case the first 14 words of bank 0 come out as in page0.tag.
    EXPECT_EQ(run.bankStart(0, 14), Words(run.page("page0.tag").begin(), run.page("page0.tag").begin() + 14));
  }
}

TEST(SerialUpload, APageLargerThanABankGoesAsTwoHalvesAndPageFifteenKeepsTheUnitsModules) {
  struct Case {
    std::size_t page5Words, page15Words;
    Banks banksOf5, banksOf15;
  };
  // 32768 words fill one bank, while 32769 put one word in the next bank (2N + 1). The two cases
  // swap which of pages 5 and 15 overflows.
  for (const Case& c : {Case{32768, 32769, {10}, {30, 31}}, Case{32769, 32768, {10, 11}, {30}}}) {
    SCOPED_TRACE(c.page5Words);
    SerialUploadRun run;
    run.setPage("page5.tag", pageWords(5, c.page5Words, typeWord("pc")));
    run.setPage("page15.tag", pageWords(15, c.page15Words, typeWord("pc")));
    run.connect();
    run.expectMessage("Operation complete.");
    run.upload(true);
    const Banks banks = run.banks();
    const auto has = [&](int bank) { return std::count(banks.begin(), banks.end(), bank); };
    for (int bank : {10, 11, 30, 31}) {
      // A bank is expected exactly once if either page's list names it, and otherwise not at all.
      const bool expected = std::count(c.banksOf5.begin(), c.banksOf5.end(), bank) +
                                std::count(c.banksOf15.begin(), c.banksOf15.end(), bank) >
                            0;
      EXPECT_EQ(has(bank), expected ? 1 : 0) << "bank " << bank;
    }
    for (const auto& [file, words] : {std::pair{5, c.page5Words}, std::pair{15, c.page15Words}}) {
      Words expected = run.page(pageFileName(file));
      if (file == 15) expected[16] = 0x4567;
      // Compares only the part that fits in the page's first bank, 2N.
      EXPECT_EQ(run.bankStart(2 * file, std::min<std::size_t>(words, kBankWords)),
                Words(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(words, kBankWords))));
      if (words > kBankWords) {
        // The overflowing page's last word, kBankWords, is the only word in bank 2N + 1.
        EXPECT_EQ(run.bankStart(2 * file + 1, 1), Words{expected[kBankWords]}) << "the last word";
      }
    }
    // Holds for both cases, including when page 15 is split.
    EXPECT_EQ(run.bankStart(30, 17).at(16), 0x4567) << "page 15 keeps the unit's modules";
  }
}

TEST(SerialUpload, ASinglePageOrNoneAndThenPageZero) {
  struct Case {
    const char* what;
    EquipmentModel model;
    std::string page;
    Banks banks;
    int handshakes;
  };
  // TIM page file 5 is written from page4.tag into bank 4. The TIMSK takes the typed 5 as page 5,
  // so bank 10. Both need a second handshake.
  for (const Case& c : {Case{"page 5", EquipmentModel::E1, "5", {10, 0}, 1},
                        Case{"no option ticked", EquipmentModel::E1, "", {0}, 1},
                        // The TIM counts page files in twos; its unit restarts after the page.
                        Case{"TIM page file 5", EquipmentModel::TIM, "5", {4, 0}, 2},
                        Case{"TIMSK as typed", EquipmentModel::TIMSK, "5", {10, 0}, 2}}) {
    SCOPED_TRACE(c.what);
    SerialUploadRun run(unitOf(c.model), "Engenharia");
    run.connect();
    run.expectMessage("Operation complete.");
    run.upload(false, false, c.page);
    EXPECT_EQ(run.banks(), c.banks);
    EXPECT_EQ(run.record().handshakes, c.handshakes);
    // Only compares a page bank when a page besides 0 was written.
    if (c.banks.size() > 1) {
      // Mirrors the case list: the TIM's typed 5 comes from page4.tag.
      const int file = c.model == EquipmentModel::TIM ? 4 : 5;
      EXPECT_EQ(run.bankStart(c.banks.front(), 200), run.page(pageFileName(file)));
    }
  }
}

TEST(SerialUpload, AFaultOnAnEarlierPageNeverReachesPageZero) {
  struct Case {
    const char* what;
    std::function<void(SerialUploadRun&)> damage;
    unitsim::SerialFault fault;
    std::vector<std::string> boxes;
    Banks banks;
  };
  // The hardware check fails on page 7 after pages 1 to 6 (banks 2 to 12) are in. The silent unit
  // stops after five banks.
  const Case cases[] = {
      {"page 7 of another hardware type",
       [](SerialUploadRun& run) { run.setPage("page7.tag", pageWords(7, 200, typeWord("zz"))); }, {},
       {"Impossible to continue.", "Error while uploading the unit!"}, {2, 4, 6, 8, 10, 12}},
      {"the unit goes silent after 5 banks", [](SerialUploadRun&) {}, {unitsim::SerialFault::Kind::SilentAfterBanks, 5},
       {"Error while uploading the unit!"}, {2, 4, 6, 8, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SerialUploadRun run({}, "Cliente", c.fault);
    c.damage(run);
    run.connect();
    for (const auto& box : c.boxes) run.expectMessage(box);
    // Marks how many bytes the program had sent before the upload, so only the upload's commands
    // are checked.
    const std::size_t mark = run.s.trace->fromPc.size();
    run.upload(true);
    EXPECT_EQ(run.main().connection().lastOutcome(), UploadOutcome::Failed);
    EXPECT_EQ(run.banks(), c.banks) << "page 0 is not written";
    // Nothing of the page that failed went on the line: the last command programmed page 6.
    const auto commands = run.s.commandsSince(mark);
    ASSERT_FALSE(commands.empty());
    // The last command is checked only for the hardware-type case.
    if (c.fault.kind == unitsim::SerialFault::Kind::None) {
      EXPECT_EQ(commands.back(), "C 8002");
    }
    EXPECT_FALSE(run.logHas("Operation complete."));
    EXPECT_TRUE(run.main()["ButIniciar"].enabled());
  }
}

TEST(SerialUpload, AMissingOrDamagedPageFileIsFoundBeforeTheFirstWordIsSent) {
  // One case removes page7.tag; the other cuts page5.tag down to its first 300 bytes.
  const std::pair<const char*, std::function<void(const std::filesystem::path&)>> cases[] = {
      {"page7.tag", [](const std::filesystem::path& file) { std::filesystem::remove(file); }},
      {"page5.tag", [](const std::filesystem::path& file) { std::filesystem::resize_file(file, 300); }},
  };
  for (const auto& [name, damage] : cases) {
    SCOPED_TRACE(name);
    SerialUploadRun run({}, "Cliente");
    run.connect();
    damage(run.pageSet() / name);
    run.expectMessage("Error opening " + (run.pageSet() / name).string() + "!");
    run.expectMessage("Error while uploading the unit!");
    const std::size_t mark = run.s.trace->fromPc.size();
    run.upload(true);
    EXPECT_EQ(run.main().connection().lastOutcome(), UploadOutcome::Failed);
    // No bank is written even though pages 1 to 4 precede the damaged file, so every file is
    // checked before anything goes on the line.
    EXPECT_TRUE(run.banks().empty());
    // Counts commands from before the upload, so this also covers the RAM writer.
    EXPECT_TRUE(run.s.commandsSince(mark).empty()) << "not even the writer was sent";
    EXPECT_TRUE(run.main()["ButIniciar"].enabled());
  }
}

TEST(LoaderUpload, TheBootLoaderGetsUserTagThenPageZeroGoesToBankZero) {
  // Engineering build, with the unit started in its boot loader.
  SerialUploadRun run({}, "Engenharia", {}, true);
  run.choosePageSetInTheList();
  run.main()["chkLoader"].setChecked(true);
  // Answering Yes lets the loader go on; a different answer is not exercised here.
  run.expectMessage("HARDWARE: pc\n\nIf these settings are right, turn the unit on and then press YES.", ui::Answer::Yes);
  run.expectMessage("Loader successfully uploaded!");
  run.uploadLoader();
  EXPECT_EQ(run.s.trace->baud, 57600);
  // 40 words give 39, followed by the 40 words of user.tag.
  Words stream = {39};  // the word count less one, then the words of user.tag
  const Words writer = pageWords(0x11, 40, 0);
  stream.insert(stream.end(), writer.begin(), writer.end());
  EXPECT_EQ(run.record().loaderWords, stream);
  EXPECT_TRUE(run.record().loaderStarted);
  EXPECT_EQ(run.banks(), Banks{0});
  // Unlike the serial upload, bank 0 is page0.tag word for word, with no personal data laid in.
  EXPECT_EQ(run.bankStart(0, 200), run.page("page0.tag")) << "page 0 as the page set holds it";
  EXPECT_EQ(run.s.unit.lowMemory(0x007E), 0x1234);
  EXPECT_TRUE(run.logHas("Loader successfully uploaded!"));
  EXPECT_EQ(run.main().connection().lastOutcome(), UploadOutcome::Completed);
  EXPECT_TRUE(run.main()["ButIniciar"].enabled());
}

TEST(LoaderUpload, AWrongEchoEndsWithTheJumperMessage) {
  SerialUploadRun run({}, "Engenharia", {unitsim::SerialFault::Kind::WrongEcho}, true);
  run.choosePageSetInTheList();
  run.main()["chkLoader"].setChecked(true);
  run.expectMessage("If these settings are right", ui::Answer::Yes);
  run.expectMessage("An error ocurred while sending the Loader.");
  run.uploadLoader();
  EXPECT_TRUE(run.logHas("Error sending data to the TMS. Check LOADER's jumper."));
  EXPECT_TRUE(run.logHas("An error ocurred while sending the Loader."));
  EXPECT_TRUE(run.banks().empty());
  EXPECT_EQ(run.main().connection().lastOutcome(), UploadOutcome::Failed);
}

TEST(LoaderUpload, AMissingFileStopsBeforeAByteIsSent) {
  // Copies each name. user.tag is removed from the program directory and page0.tag from the page
  // set.
  for (const std::string file : {"user.tag", "page0.tag"}) {
    SCOPED_TRACE(file);
    SerialUploadRun run({}, "Engenharia", {}, true);
    std::filesystem::remove(file == "user.tag" ? run.s.h.programDir() / file : run.pageSet() / file);
    run.choosePageSetInTheList();
    run.main()["chkLoader"].setChecked(true);
    run.expectMessage("The file " + file + " was not found! Operation aborted...");
    run.expectMessage("An error ocurred while sending the Loader.");
    run.uploadLoader();
    // Nothing at all left the PC, not even before the file check.
    EXPECT_TRUE(run.s.trace->fromPc.empty());
    EXPECT_TRUE(run.record().loaderWords.empty());
  }
}

// "Gravar LOADER" writes the page 0 of the folder chosen in the list, and without a usable
// entry stops before the port is opened.
TEST(LoaderUpload, TheFolderComesFromTheFirmwareFolderListAndWithoutOneThePortStaysShut) {
  struct Case {
    const char* entry;  // the list's text; a section of that name holds the page set's folder
    bool sectionHasFolder;
    const char* box;
  };
  // An empty list text, and an entry with no ini section behind it.
  for (const Case& c : {Case{"", false, "You must select a folder!"},
                        Case{"Gone", false, "Invalid folder! Check if the selected folder still exists."}}) {
    SCOPED_TRACE(c.box);
    SerialUploadRun run({}, "Engenharia", {}, true);
    run.main()["ComboDir"].setText(c.entry);
    run.main()["chkLoader"].setChecked(true);
    run.expectMessage(c.box);
    run.main()["ButIniciar"].click();
    run.main().connection().joinUploadThread();
    EXPECT_TRUE(run.s.trace->fromPc.empty()) << "nothing was sent";
    // A baud of 0 shows the port was never configured.
    EXPECT_EQ(run.s.trace->baud, 0) << "the port was never set up";
    EXPECT_FALSE(run.logHas("Serial connection closed.")) << "no connection was opened to close";
    EXPECT_TRUE(run.record().loaderWords.empty());
    EXPECT_TRUE(run.main()["ButIniciar"].enabled());
    EXPECT_EQ(run.main().connection().state(), ConnectionState::Idle);
  }
}

TEST(LoaderUpload, TheLoaderModeWritesTheOperatorsFileAsRawWords) {
  struct Case {
    const char* what;
    std::size_t bytes;
    std::uint16_t hardwareWord;
    std::string shownType;
  };
  for (const Case& c : {Case{"more than a bank", 65537, typeWord("pc"), "pc"},
                        Case{"an odd length, the old units' type", 201, 0x8B00, "???"}}) {
    SCOPED_TRACE(c.what);
    SerialUploadRun run({}, "Cliente", {}, true);
    std::vector<char> bytes(c.bytes);
    // Fills with i * 7 + 1 truncated to a byte, so neighbouring words differ.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 1);
    // Bytes 28 and 29 are word 14, low byte first, the same field pageWords uses for the hardware
    // type.
    bytes[28] = static_cast<char>(c.hardwareWord & 0xFF);
    bytes[29] = static_cast<char>(c.hardwareWord >> 8);
    const auto file = run.s.h.dir.path() / "loader.tag";
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The loader file is requested through a message followed by an open-file dialog answered with
    // file. Both must be queued before requestLoaderMode.
    run.s.h.dialogs.expectMessage("You must inform the loader.tag file's path.");
    run.s.h.dialogs.expectOpenFile(file.string());
    run.main().serviceModes().requestLoaderMode();
    run.expectMessage("HARDWARE: " + c.shownType + "\n", ui::Answer::Yes);
    run.expectMessage("Loader successfully uploaded!");
    run.uploadLoader();

    // 65537 bytes cap at kBankWords words; 201 bytes give 100.
    const std::size_t words = std::min<std::size_t>(c.bytes / 2, kBankWords);
    Words expected(words);
    for (std::size_t i = 0; i < words; ++i) {
      expected[i] = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                               static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    }
    EXPECT_EQ(run.banks(), Banks{0});
    EXPECT_EQ(run.bankStart(0, words), expected);
    if (words < kBankWords) {
      // The word after the last whole word stays 0xFFFF, so the 201st byte never reached the unit.
      EXPECT_EQ(run.bankStart(0, words + 1).back(), 0xFFFF) << "the odd last byte is not sent";
    }
  }
}

// The interruption record lives in the program ini's "ErroSerial" section.
bool hasRecord(SerialUploadRun& run) { return run.main().programIni().sectionExists("ErroSerial"); }
// A record of the connected unit stopped at `page` while writing the run's page set as it is now.
void writeRecord(SerialUploadRun& run, int page) {
  // The fingerprint is taken from the page set now, so later changes to its files no longer match
  // the record.
  run.main().interruptionRecord().write(page, pageSetFingerprint(run.pageSet()));
}
// The connected unit's record (the unit is still known until the program restarts).
int recordedPage(SerialUploadRun& run) { return run.main().interruptionRecord().ResumeStartPage(-1); }

TEST(SerialWatchdog, AUnitThatStaysSilentForSixSecondsKeepsItsPageAndRestartsTheProgram) {
  struct Case {
    const char* what;
    EquipmentModel model;
    int silentAfterBanks;
    Banks banks;
    std::optional<int> record;
  };
  // Page 5 is recorded though its bank was programmed: no answer after its routine said so.
  for (const Case& c : {Case{"E1 silent after page 5", EquipmentModel::E1, 5, {2, 4, 6, 8, 10}, 5},
                        Case{"E1 on page 1: nothing to resume", EquipmentModel::E1, 0, {}, std::nullopt},
                        // The TIM counts in page files: its page 5 is page file 10.
                        Case{"TIM after page file 10", EquipmentModel::TIM, 4, {2, 4, 8, 10}, 10}}) {
    SCOPED_TRACE(c.what);
    // The fault silences the unit after the given number of banks, and 0 silences it before the
    // first.
    SerialUploadRun run(unitOf(c.model), "Cliente", {unitsim::SerialFault::Kind::SilentAfterBanks, c.silentAfterBanks});
    auto& m = run.main();
    // Binds the form's timers to the harness loop, so only advance() moves the watchdog.
    ui::bindTimers(m.form, run.s.h.loop);
    run.connect();
    // Makes the upload thread block on the silent unit, leaving it stuck until the port is
    // released.
    run.s.line->silentUnitBlocks = true;
    m["chkAllPages"].setChecked(true);
    m.connection().startUploadThread(run.pageSet());
    ASSERT_TRUE(run.s.line->waitUntilBlocked());

    // Five seconds pass with no dialog. The sixth second shows the reload message, requests quit
    // and starts one new process.
    run.s.h.loop.advance(5s);
    EXPECT_TRUE(run.s.h.dialogs.shown().empty()) << "five silent seconds are not yet a stall";
    run.expectMessage("There was an error on the serial port and the program must reload.");
    run.s.h.loop.advance(1s);
    EXPECT_TRUE(run.s.h.dialogs.allAnswered());
    EXPECT_TRUE(run.s.h.loop.quitRequested()) << "the program restarts";
    ASSERT_EQ(run.s.h.processes.started.size(), 1u);
    EXPECT_FALSE(m["Conta_Tempo"].enabled());
    // The program ends: the port goes, the upload thread with it.
    m.serial().releasePort();
    m.connection().joinUploadThread();
    EXPECT_EQ(m.connection().lastOutcome(), UploadOutcome::UnitStoppedAnswering);
    EXPECT_EQ(m.connection().lastResult()->reason, FailureReason::UnitStoppedAnswering);
    EXPECT_EQ(run.banks(), c.banks) << "page 0 is not written";
    EXPECT_EQ(hasRecord(run), c.record.has_value());
    // The E1 records page 5. The TIM records page file 10, as on its line of the case list; with
    // no page written, no record is kept.
    if (c.record) {
      EXPECT_EQ(recordedPage(run), *c.record);
    }
  }
}

TEST(SerialWatchdog, AnAdapterPulledOutMidUploadKeepsThePageAtTheNextTickWithoutAnError) {
  SerialUploadRun run({}, "Cliente", {unitsim::SerialFault::Kind::SilentAfterBanks, 5});
  auto& m = run.main();
  ui::bindTimers(m.form, run.s.h.loop);
  run.connect();
  // The line hangs up instead of blocking, so the upload thread ends alone when the unit falls
  // silent.
  run.s.line->hangsUpWhenSilent = true;
  m["chkAllPages"].setChecked(true);
  m.connection().startUploadThread(run.pageSet());
  m.connection().joinUploadThread();  // the upload ends as soon as the line is gone
  EXPECT_EQ(m.connection().lastOutcome(), UploadOutcome::UnitStoppedAnswering);
  EXPECT_TRUE(run.s.h.dialogs.shown().empty()) << "no upload error";
  run.expectMessage("There was an error on the serial port and the program must reload.");
  // The watchdog acts on the next one-second tick instead of waiting six seconds.
  run.s.h.loop.advance(1s);
  EXPECT_TRUE(run.s.h.dialogs.allAnswered()) << "the next tick, not six";
  EXPECT_EQ(run.s.h.processes.started.size(), 1u) << "the program restarts";
  EXPECT_EQ(run.banks(), (Banks{2, 4, 6, 8, 10}));
  EXPECT_EQ(recordedPage(run), 5);
}

// The unit stops answering somewhere on one page, on a line whose echoes of streamed words come
// late; the program restarts, the unit is switched on again and the next upload resumes from the
// record. Whatever the point, the unit ends with every bank it would hold after one clean upload.
TEST(SerialWatchdog, AResumeAfterTheUnitStopsAnywhereOnAPageLeavesEveryPageWritten) {
  using Kind = unitsim::SerialFault::Kind;
  struct Case {
    const char* what;
    EquipmentModel model;
    int bank;  // the first bank of the page where the unit stops
  };
  for (const Case& c : {Case{"E1 page 6", EquipmentModel::E1, 12}, Case{"TIM page file 10", EquipmentModel::TIM, 10}}) {
    SCOPED_TRACE(c.what);
    // A clean upload of the same model gives the bank contents that the resumed unit must end
    // with.
    SerialUploadRun clean(unitOf(c.model));
    clean.connect();
    clean.expectMessage("Operation complete.");
    clean.upload(true);
    std::map<int, Words> cleanBanks;
    for (int bank : clean.banks()) cleanBanks[bank] = *clean.s.unit.bank(bank);

    // Where the page's commands lie on the line of the clean upload.
    std::vector<std::size_t> offsets;
    // Splits the clean run's bytes into monitor commands, with the byte offset of each in offsets.
    const auto commands = test::monitorCommands(clean.s.trace->fromPc, 0, &offsets);
    char select[16];
    // For E1 bank 12 this gives "W 007D=000C", which fits the 16-byte buffer.
    std::snprintf(select, sizeof select, "W 007D=%04X", c.bank);
    const auto selected = std::find(commands.begin(), commands.end(), select);
    ASSERT_NE(selected, commands.end());
    const auto first = static_cast<std::size_t>(selected - commands.begin());
    // The first "C " command after the bank selection is the routine call that programs the page.
    const auto routine = static_cast<std::size_t>(
        std::find_if(selected, commands.end(), [](const std::string& command) { return command.starts_with("C "); }) -
        commands.begin());
    ASSERT_LT(routine, commands.size());
    // The command just before the selection must be "W 007E=8765", whose offset is the "before its
    // words" point.
    ASSERT_EQ(commands[first - 1], "W 007E=8765");
    // Four byte offsets on the clean line, from before the page's words to one byte past the
    // routine call's offset plus five. The unit falls silent at each offset in turn.
    const std::pair<const char*, std::size_t> points[] = {
        {"before its words", offsets[first - 1]},
        {"amid its words", offsets[(first + routine) / 2] + 1},
        {"at the routine call that programs it", offsets[routine] + 5},
        {"just after that routine", offsets[routine] + 6},
    };
    for (const auto& [where, byte] : points) {
      SCOPED_TRACE(where);
      SerialUploadRun run(unitOf(c.model), "Cliente", {.kind = Kind::SilentAtByte, .byte = byte});
      auto& m = run.main();
      ui::bindTimers(m.form, run.s.h.loop);
      run.connect();
      // Late echoes together with a blocked silent unit make each stop a watchdog stall, not a
      // clean failure.
      run.s.line->lateAnswers = true;
      run.s.line->silentUnitBlocks = true;
      m["chkAllPages"].setChecked(true);
      m.connection().startUploadThread(run.pageSet());
      ASSERT_TRUE(run.s.line->waitUntilBlocked());
      run.expectMessage("There was an error on the serial port and the program must reload.");
      run.s.h.loop.advance(6s);
      m.serial().releasePort();
      m.connection().joinUploadThread();
      ASSERT_TRUE(hasRecord(run));
      EXPECT_FALSE(run.logHas("Operation complete."));

      // Powers the unit back on and restarts the program on the same folder, so the record left by
      // the stall is what the next connection finds.
      run.s.unit.switchOnAgain();
      run.restartProgram();
      run.connect();
      run.expectMessage("Do you wish to continue from where it stopped?", ui::Answer::Yes);
      run.expectMessage("Operation complete.");
      run.upload(true);
      EXPECT_TRUE(run.s.h.dialogs.allAnswered());
      EXPECT_FALSE(hasRecord(run));
      for (const auto& [bank, words] : cleanBanks) {
        const Words* now = run.s.unit.bank(bank);
        EXPECT_TRUE(now && *now == words) << "bank " << bank << " differs from a clean upload's";
      }
    }
  }
}

TEST(SerialWatchdog, ACompletedUploadIsNeverAStall) {
  SerialUploadRun run;
  auto& m = run.main();
  ui::bindTimers(m.form, run.s.h.loop);
  run.connect();
  run.expectMessage("Operation complete.");
  run.upload(true);
  // Forces the watchdog timer on after the upload to show that it alone starts no restart.
  m["Conta_Tempo"].setEnabled(true);  // even a timer left running
  run.s.h.loop.advance(10s);
  EXPECT_TRUE(run.s.h.processes.started.empty());
  EXPECT_FALSE(hasRecord(run));
}

TEST(InterruptionRecord, TheNextUploadOffersToResumeAndEveryEndErasesTheRecord) {
  struct Case {
    const char* what;
    ui::Answer answer;
    Banks firstBanks;  // the start of what the unit is given
  };
  // Yes resumes at page 6 (banks 12, 14); No starts from page 1 (banks 2, 4).
  for (const Case& c : {Case{"Yes: from page 6", ui::Answer::Yes, {12, 14}}, Case{"No: from page 1", ui::Answer::No, {2, 4}}}) {
    SCOPED_TRACE(c.what);
    SerialUploadRun run;
    run.connect();
    writeRecord(run, 6);
    run.expectMessage("Do you wish to continue from where it stopped?", c.answer);
    run.expectMessage("Operation complete.");
    run.upload(true);
    const Banks banks = run.banks();
    ASSERT_GE(banks.size(), 2u);
    EXPECT_EQ(Banks(banks.begin(), banks.begin() + 2), c.firstBanks);
    EXPECT_EQ(banks.back(), 0) << "page 0 always";
    EXPECT_FALSE(hasRecord(run));
  }
}

// The unit took pages 1 to 5 of the page set it stopped in; pages of other files before page 6
// would leave it mixed, so only the same page files go on from there.
TEST(InterruptionRecord, ARecordOfOtherPageFilesIsNotOfferedAndEveryPageIsWritten) {
  struct Case {
    const char* what;
    std::function<void(SerialUploadRun&)> stop;
  };
  const Case cases[] = {
      {"a page file changed since the stop",
       [](SerialUploadRun& run) {
         writeRecord(run, 6);
         // Appending a newline changes page3.tag after the record was written.
         std::ofstream(run.pageSet() / "page3.tag", std::ios::app) << "\n";
       }},
      {"a page file added since the stop",
       [](SerialUploadRun& run) {
         writeRecord(run, 6);
         // A new page file also changes the page set the record was made for.
         std::ofstream(run.pageSet() / "page99.tag") << "K0000PAGE99\n:\n";
       }},
      {"a record that names no page set", [](SerialUploadRun& run) { run.main().interruptionRecord().write(6, {}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SerialUploadRun run;
    run.connect();
    c.stop(run);
    run.expectMessage("Operation complete.");  // and no offer to resume
    run.upload(true);
    EXPECT_TRUE(run.s.h.dialogs.allAnswered());
    EXPECT_TRUE(run.logHas("The last update of this unit stopped at page 6 with other page files: every page is "
                           "written again."));
    const Banks banks = run.banks();
    ASSERT_GE(banks.size(), 2u);
    EXPECT_EQ(Banks(banks.begin(), banks.begin() + 2), (Banks{2, 4})) << "from page 1";
    EXPECT_FALSE(hasRecord(run));
  }
}

TEST(InterruptionRecord, AConnectionThatEndsOtherwiseErasesItToo) {
  struct Case {
    const char* what;
    std::function<void(SerialUploadRun&)> end;
  };
  const Case cases[] = {
      {"cancelled before any upload", [](SerialUploadRun& run) { run.main()["ButCancelar"].click(); }},
      {"an upload whose page file is refused, before any offer",
       [](SerialUploadRun& run) {
         std::filesystem::remove(run.pageSet() / "page7.tag");
         run.expectMessage("Error opening");
         run.expectMessage("Error while uploading the unit!");
         run.upload(true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SerialUploadRun run;
    run.connect();
    writeRecord(run, 6);
    c.end(run);
    EXPECT_TRUE(run.main()["ButIniciar"].enabled());
    EXPECT_FALSE(hasRecord(run));
  }
}

// Unit A stops answering on page 5; unit B, another serial number, is then updated from the
// same folder, and A after it.
TEST(InterruptionRecord, ARecordIsOfferedOnlyToTheUnitItBelongsTo) {
  unitsim::UnitIdentity unitB = unitOf(EquipmentModel::E1);
  // Differs from unit A's serial number only through this field.
  unitB.serial = "22.22.222";
  SerialUploadRun run(unitOf(EquipmentModel::E1), "Cliente", {unitsim::SerialFault::Kind::SilentAfterBanks, 5});
  ui::bindTimers(run.main().form, run.s.h.loop);
  run.connect();
  run.s.line->silentUnitBlocks = true;
  run.main()["chkAllPages"].setChecked(true);
  run.main().connection().startUploadThread(run.pageSet());
  ASSERT_TRUE(run.s.line->waitUntilBlocked());
  run.expectMessage("There was an error on the serial port and the program must reload.");
  run.s.h.loop.advance(6s);
  run.main().serial().releasePort();
  run.main().connection().joinUploadThread();
  ASSERT_EQ(recordedPage(run), 5);

  // Moves unit A out and puts a fresh unit B on the line with no fault. Unit A keeps its record of
  // banks 2 to 10.
  unitsim::SerialUnit unitA = std::exchange(run.s.unit, unitsim::SerialUnit(unitB, {}, false));
  run.restartProgram();
  run.connect();
  run.expectMessage("Operation complete.");  // and no offer to resume
  run.upload(true);
  EXPECT_TRUE(run.s.h.dialogs.allAnswered());
  // Unit B gets the full sequence, with bank 25 after 24 and page 20 in bank 40.
  EXPECT_EQ(run.banks(), (Banks{2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 25, 26, 28, 30, 32, 34, 36, 38, 40, 0}))
      << "unit B written whole";
  EXPECT_TRUE(hasRecord(run)) << "unit A's record is kept";

  run.s.unit = std::move(unitA);
  run.s.unit.switchOnAgain();
  run.restartProgram();
  run.connect();
  run.expectMessage("Do you wish to continue from where it stopped?", ui::Answer::Yes);
  run.expectMessage("Operation complete.");
  run.upload(true);
  // The first five entries are banks from the stalled run, kept in unit A's record. The resumed
  // upload starts again at bank 10, page 5.
  EXPECT_EQ(run.banks(), (Banks{2, 4, 6, 8, 10, 10, 12, 14, 16, 18, 20, 22, 24, 25, 26, 28, 30, 32, 34, 36, 38, 40, 0}))
      << "unit A from page 5 on";
  EXPECT_FALSE(hasRecord(run));
}

}  // namespace
}  // namespace kad
