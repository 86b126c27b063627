/*
 * Tests the page-file parser and reader, and the rules applied around writing pages. A page file
 * is a run of whitespace-separated tokens. A header token carries the prefix with the load
 * address; data records begin with 'B'. Each word is four hex digits followed by 'B' to continue
 * or '7' to end the record, and ':' ends the file. The helpers below build such text so each test
 * can vary one rule. Later tests cover buffer reuse and reading many files in order, which files
 * take a load address, the page-zero model check, hardware-type decisions and read-back
 * comparison.
 */
#include "pagesets/page_file.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kad {
namespace {

using Words = std::vector<std::uint16_t>;

// A header record: start tag and program identifier, load address 0x8000, then words.
constexpr const char* kHeaderPrefix = "K0000PAGE0TAG98000B";

// Example: {0x0001, 0x0002} gives "0001B00027" followed by the fixed tail, so n words take 5n + 4
// characters.
std::string recordWords(const Words& words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    char word[6];
    std::snprintf(word, sizeof word, "%04X", words[i]);
    text += word;
    text += i + 1 == words.size() ? "7" : "B";
  }
  return text + "F00F";  // checksum and end tag, never read
}

// A page file of one header record and data records.
std::string tagFile(const Words& header, const std::vector<Words>& records) {
  // The prefix ends in 'B', so the first header word follows it directly. Each data record begins
  // with 'B', and ':' on its own line ends the file.
  std::string text = kHeaderPrefix + recordWords(header) + "\n";
  for (const Words& record : records) text += "B" + recordWords(record) + "\n";
  return text + ":\n";
}

// The words come back as the header's words followed by each record's words. recordCount includes
// the header, so one header and two records give 3.
TEST(PageFileParser, ReadsHeaderAndRecordsInFileOrder) {
  const auto result = parsePageText(tagFile({0x0001, 0x0002}, {{0xABCD, 0x1234, 0xFFFF}, {0x0000}}));
  ASSERT_TRUE(result.page) << describePageFileFault(result.fault);
  EXPECT_EQ(result.page->words, (Words{0x0001, 0x0002, 0xABCD, 0x1234, 0xFFFF, 0x0000}));
  EXPECT_EQ(result.page->headerLoadAddress, 0x8000);
  EXPECT_EQ(result.page->recordCount, 3u);
}

struct GoodFileCase {
  const char* name;
  std::string text;
  Words words;
  std::size_t records;
};

TEST(PageFileParser, TokenRules) {
  const std::vector<GoodFileCase> cases = {
      // The '7' right after the header's first word ends that record.
      {"header word then 7", std::string(kHeaderPrefix) + "12347B5678F\n:", {0x1234}, 1},
      {"C token followed by end token ends the file",
       std::string(kHeaderPrefix) + "00017F\nC\n:\nB22227F\n:", {0x0001}, 1},
      {"C token skips only itself; the next C token is a record",
       std::string(kHeaderPrefix) + "00017F C CABCD7F :", {0x0001, 0xABCD}, 2},
      {"C token takes the place of one record", std::string(kHeaderPrefix) + "00017F C B00027F :", {0x0001, 0x0002}, 2},
      {"nothing after the end token is read", std::string(kHeaderPrefix) + "00017F :junk B00027F zzz", {0x0001}, 1},
      {"tabs and carriage returns separate tokens", std::string(kHeaderPrefix) + "00017F\r\n\tB00027F\r\n:\r\n",
       {0x0001, 0x0002}, 2},
      {"lower-case hex digits", std::string(kHeaderPrefix) + "abcd7F :", {0xABCD}, 1},
      {"a 99-character token is a record",
       std::string(kHeaderPrefix) + "00017F B" + recordWords(Words(19, 0)).substr(0, 98) + " :",
       [] {
         // The record text of 19 words is 19 × 5 + 4 = 99 characters. 'B' plus its first 98 makes
         // a 99-character token, one short of the 100 that is refused below.
         Words w{0x0001};
         w.insert(w.end(), 19, 0x0000);
         return w;
       }(),
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = parsePageText(c.text);
    ASSERT_TRUE(result.page) << describePageFileFault(result.fault);
    EXPECT_EQ(result.page->words, c.words);
    EXPECT_EQ(result.page->recordCount, c.records);
  }
}

// A token ends at its first separator wherever that falls among the characters read together,
// and characters below '!' or above '~' that are no separators stay inside their token.
TEST(PageFileParser, ATokenEndsAtItsFirstSeparatorAndNowhereElse) {
  // Seven bytes that are no separators, followed by F's.
  const std::string oddTail = std::string("F\x01\x1F") + "\x80\xFF" + "\x7F\x1B";
  for (const char separator : {' ', '\t', '\n', '\r', '\v', '\f'}) {
    // Tail lengths 0 to 17 place the separator at every offset after the '7', from straight after
    // it to past all seven odd bytes and ten F's.
    for (std::size_t tail = 0; tail <= 17; ++tail) {
      const std::string checksum = (oddTail + std::string(17, 'F')).substr(0, tail);
      const std::string text =
          std::string(kHeaderPrefix) + "00017" + checksum + separator + "B00027" + checksum + separator + ":";
      SCOPED_TRACE(testing::Message() << "separator " << int(separator) << ", tail " << tail);
      const auto result = parsePageText(text);
      ASSERT_TRUE(result.page) << describePageFileFault(result.fault);
      EXPECT_EQ(result.page->words, (Words{0x0001, 0x0002}));
      EXPECT_EQ(result.page->recordCount, 2u);
    }
  }
}

// Every byte that is no separator, at each of a word's four digits: a hexadecimal digit of
// either case gives its value there, anything else refuses the word.
TEST(PageFileParser, EachDigitOfAWordIsReadOrRefusedOnItsOwn) {
  // Separators are skipped because they would split the word into two tokens.
  const std::string separators(" \t\n\r\v\f");
  for (int position = 0; position < 4; ++position) {
    for (int byte = 0; byte < 256; ++byte) {
      const char c = static_cast<char>(byte);
      if (separators.find(c) != std::string::npos) continue;
      std::string digits = "0A0f";
      digits[position] = c;
      const auto result = parsePageText(std::string(kHeaderPrefix) + "00017F B" + digits + "7F :");
      SCOPED_TRACE(testing::Message() << "byte " << byte << " at digit " << position);
      const auto value = std::strtol(std::string(1, c).c_str(), nullptr, 16);
      if (!std::isxdigit(static_cast<unsigned char>(c))) {
        EXPECT_EQ(result.fault, PageFileFault::BadHexDigit);
        EXPECT_FALSE(result.page);
        continue;
      }
      ASSERT_TRUE(result.page) << describePageFileFault(result.fault);
      const int shift = 12 - 4 * position;
      // The tested nibble of 0x0A0F is replaced by the digit's value. For example, 'c' at position
      // 1 shifts by 8: (0x0A0F & ~0x0F00) | 0xC00 = 0x0C0F.
      const auto expected = static_cast<std::uint16_t>((0x0A0F & ~(0xF << shift)) | value << shift);
      EXPECT_EQ(result.page->words, (Words{0x0001, expected}));
    }
  }
}

// The header carries the first record's words and r counts the data records, so 8192 records of 8
// words make 65536 words, with 0x2222 last.
std::string bigRecordFile(std::size_t records, std::size_t wordsPerRecord) {
  std::string text = std::string(kHeaderPrefix) + recordWords(Words(wordsPerRecord, 0x1111)) + "\n";
  for (std::size_t r = 1; r < records; ++r) text += "B" + recordWords(Words(wordsPerRecord, 0x2222)) + "\n";
  return text + ":\n";
}

TEST(PageFileParser, HoldsAFullPageOfWords) {
  const auto result = parsePageText(bigRecordFile(65536 / 8, 8));
  ASSERT_TRUE(result.page) << describePageFileFault(result.fault);
  // A page of exactly kMaxPageWords words is accepted whole.
  EXPECT_EQ(result.page->words.size(), kMaxPageWords);
  EXPECT_EQ(result.page->words.back(), 0x2222);
}

struct MalformedCase {
  const char* name;
  std::string text;
  PageFileFault fault;
};

TEST(PageFileParser, RefusesMalformedFiles) {
  const std::string header = std::string(kHeaderPrefix) + "00017F";
  // The two 100-character tokens: 'B' plus 99 record characters, and the 19-character prefix plus
  // 79 record characters plus "FF". Inserting "0000B" at index 19, just after the prefix, adds one
  // header word and gives 65537 words.
  const std::vector<MalformedCase> cases = {
      {"empty file", "", PageFileFault::Empty},
      {"only blanks", " \n\t\r\n", PageFileFault::Empty},
      {"no end token", header + "\nB00027F\n", PageFileFault::NoEndToken},
      {"C token at the very end", header + " C", PageFileFault::NoEndToken},
      {"first token is the end token", ":\nB00017F\n:", PageFileFault::HeaderIsEndOrSkip},
      {"first token is a C token", "C " + header + " :", PageFileFault::HeaderIsEndOrSkip},
      {"header record without 7 tag", std::string(kHeaderPrefix) + "0001B0002 :", PageFileFault::NoChecksumTag},
      {"data record without 7 tag", header + " B0002B0003B :", PageFileFault::NoChecksumTag},
      {"data word cut short", header + " B00 :", PageFileFault::NoChecksumTag},
      {"header too short for a word", "K0000PAGE0TAG98000B :", PageFileFault::NoChecksumTag},
      {"header too short for the load address", "K00 :", PageFileFault::NoChecksumTag},
      {"token of 100 characters", header + " B" + recordWords(Words(19, 0)) + " :", PageFileFault::TokenTooLong},
      {"header of 100 characters", std::string(kHeaderPrefix) + recordWords(Words(15, 0)) + "FF :",
       PageFileFault::TokenTooLong},
      {"word with a non-hex digit", header + " B00G17F :", PageFileFault::BadHexDigit},
      {"load address with a non-hex digit", "K0000PAGE0TAG9X000B00017F :", PageFileFault::BadHexDigit},
      {"one word more than a page", bigRecordFile(65536 / 8, 8).insert(19, "0000B"), PageFileFault::TooManyWords},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = parsePageText(c.text);
    EXPECT_FALSE(result.page);
    EXPECT_EQ(result.fault, c.fault) << describePageFileFault(result.fault);
  }
}

TEST(PageFileReader, ReadsFromDiskAndRefusesWhatIsNoFile) {
  test::TempDir dir;
  const auto page = dir.path() / "page1.tag";
  std::ofstream(page) << tagFile({0x0102}, {{0x0304}});
  const auto good = readPageFile(page);
  ASSERT_TRUE(good.page);
  EXPECT_EQ(good.page->words, (Words{0x0102, 0x0304}));

  // Both a missing file and a folder give CannotOpen.
  EXPECT_EQ(readPageFile(dir.path() / "missing.tag").fault, PageFileFault::CannotOpen);
  // A module index that names no file leaves the page-set folder itself as the path.
  EXPECT_EQ(readPageFile(dir.path()).fault, PageFileFault::CannotOpen);
}

// A reader keeps its text buffer from file to file: a short file after a long one is read as
// itself, and a page set read side by side comes back in its own order, a refusal in its place.
TEST(PageFileReader, ReusesItsBufferAndManyFilesComeBackInTheirOrder) {
  test::TempDir dir;
  const auto write = [&](const char* name, const std::string& text) {
    std::ofstream(dir.path() / name) << text;
    return dir.path() / name;
  };
  // 500 records of 3 words each, behind one header word, give 1501 words.
  std::vector<Words> longRecords(500, Words{0x1111, 0x2222, 0x3333});
  const auto longPage = write("page1.tag", tagFile({0x0A0A}, longRecords));
  const auto shortPage = write("page2.tag", tagFile({0x0102}, {{0x0304}}));
  const std::string whole = tagFile({0x0102}, {{0x0304}});
  // The file is cut at its last ':', so it ends without an end token.
  const auto damaged = write("page3.tag", whole.substr(0, whole.rfind(':')));  // its end token cut off

  PageFileReader reader;
  ASSERT_TRUE(reader.read(longPage).page);
  const auto again = reader.read(shortPage);
  ASSERT_TRUE(again.page);
  EXPECT_EQ(again.page->words, (Words{0x0102, 0x0304}));

  std::vector<std::filesystem::path> files;
  for (int round = 0; round < 4; ++round) {
    // Four rounds of the same four files give 16 paths, and each result is compared with a lone
    // readPageFile of the same path.
    for (const auto& file : {longPage, damaged, shortPage, dir.path() / "missing.tag"}) files.push_back(file);
  }
  const auto results = readPageFiles(files);
  ASSERT_EQ(results.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].string());
    const auto alone = readPageFile(files[i]);
    EXPECT_EQ(results[i].page.has_value(), alone.page.has_value());
    if (alone.page) {
      EXPECT_EQ(results[i].page->words, alone.page->words);
    } else {
      EXPECT_EQ(results[i].fault, alone.fault);
    }
  }
  EXPECT_EQ(results[1].fault, PageFileFault::NoEndToken);
  EXPECT_EQ(results[3].fault, PageFileFault::CannotOpen);
  EXPECT_EQ(results[2].page->words.size(), 2u);
  EXPECT_EQ(results[0].page->words.size(), 1u + 3 * 500);
  // An empty list of files gives an empty list of results.
  EXPECT_TRUE(readPageFiles({}).empty());
}

TEST(PageFileLoadRules, LoadAddressOnlyForTheProgramDirectoryRamPrograms) {
  const std::filesystem::path programDir = "/opt/kad";
  const std::filesystem::path pageSet = "/opt/kad/RQV527E1/HARD_PF";
  struct Case {
    std::filesystem::path file;
    LinkMode link;
    bool taken;
  };
  // Among these cases, only user.tag and bootgra.tag directly in the program folder, over Serial
  // or Ethernet, take the load address. The same name over USB, in a page-set folder, or
  // flash_r2.tag does not.
  const Case cases[] = {
      {programDir / "user.tag", LinkMode::Serial, true},
      {programDir / "bootgra.tag", LinkMode::Ethernet, true},
      {programDir / "user.tag", LinkMode::USB, false},
      {programDir / "flash_r2.tag", LinkMode::Serial, false},
      {pageSet / "user.tag", LinkMode::Serial, false},
      {pageSet / "page1.tag", LinkMode::Serial, false},
      {pageSet / "page0.tag", LinkMode::Ethernet, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string() + " link " + std::to_string(static_cast<int>(c.link)));
    EXPECT_EQ(takesLoadAddress(c.file, programDir, c.link), c.taken);
  }
}

TEST(PageFileLoadRules, OnlyLowerCaseX50rArmsTheSecondHalf) {
  EXPECT_TRUE(isX50rFile("/sets/E1/x50r.tag"));
  EXPECT_FALSE(isX50rFile("/sets/E1/X50R.TAG"));
  EXPECT_FALSE(isX50rFile("/sets/E1/x50c.tag"));
  // The path's last component must be exactly "x50r.tag"; a folder of that name does not count.
  EXPECT_FALSE(isX50rFile("/sets/x50r.tag/page1.tag"));
}

// A 200-word page with only the equipment code and format version set, at the word indexes the
// check reads.
PageImage pageZero(std::uint16_t code, std::uint16_t format) {
  PageImage image;
  image.words.assign(200, 0);
  image.words[kEquipmentCodeWord] = code;
  image.words[kFormatVersionWord] = format;
  return image;
}

TEST(PageSetCheck, EquipmentCodeAndFormatVersionPerModel) {
  struct Case {
    EquipmentModel model;
    std::uint16_t code, format;
    PageSetVerdict verdict;
    bool code202;
  };
  using enum EquipmentModel;
  // E1 accepts codes 200 and 202, and only 202 sets familyCode202. T1 needs format 1 with code 200
  // and format 2 with code 201. Format 6 still passes for E1 while 7 is NewerFormat. A model
  // number outside the named ones is accepted and still flags 202.
  const Case cases[] = {
      {E1, 200, 0, PageSetVerdict::Accepted, false},
      {E1, 202, 3, PageSetVerdict::Accepted, true},
      {E1, 201, 0, PageSetVerdict::WrongModel, false},
      {T1, 200, 1, PageSetVerdict::Accepted, false},
      {T1, 201, 1, PageSetVerdict::WrongModel, false},
      {T1, 201, 2, PageSetVerdict::Accepted, false},
      {T1, 200, 2, PageSetVerdict::WrongModel, false},
      {T1, 202, 0, PageSetVerdict::WrongModel, false},
      {TIM, 300, 0, PageSetVerdict::Accepted, false},
      {TIMSK, 300, 0, PageSetVerdict::Accepted, false},
      {TIMSK, 200, 0, PageSetVerdict::WrongModel, false},
      {DSL2, 400, 0, PageSetVerdict::Accepted, false},
      {DSL2, 300, 0, PageSetVerdict::WrongModel, false},
      {OTDR, 12345, 0, PageSetVerdict::Accepted, false},
      {E1, 200, 6, PageSetVerdict::Accepted, false},
      {E1, 200, 7, PageSetVerdict::NewerFormat, false},
      {CATV, 0, 0xFFFF, PageSetVerdict::NewerFormat, false},
      {static_cast<EquipmentModel>(42), 202, 0, PageSetVerdict::Accepted, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("model " + std::to_string(static_cast<int>(c.model)) + " code " + std::to_string(c.code) +
                 " format " + std::to_string(c.format));
    const PageSetCheck check = checkPageSetWords(c.model, pageZero(c.code, c.format));
    EXPECT_EQ(check.verdict, c.verdict);
    EXPECT_EQ(check.familyCode202, c.code202);
  }
}

TEST(PageSetCheck, AShortPageZeroIsNotThePageSetOfTheModel) {
  PageImage shortPage;
  shortPage.words = {1, 2, 3};
  // Three words are too few to hold the code, so the page is taken as another model's.
  EXPECT_EQ(checkPageSetWords(EquipmentModel::E1, shortPage).verdict, PageSetVerdict::WrongModel);
}

TEST(HardwareTypeCheck, Decisions) {
  struct Case {
    std::uint16_t page, unit;
    bool accepted;
    ProfileKind profile;
    HardwareTypeDecision decision;
  };
  // Equal types pass. A mismatch is refused for the client and RG profiles and put to the operator
  // for engineering. A unit reporting kOldHardwareType is put to the operator even for a client.
  const Case cases[] = {
      {0x6370, 0x6370, false, ProfileClient, HardwareTypeDecision::Pass},
      {0x6370, 0x636E, false, ProfileClient, HardwareTypeDecision::Refuse},
      {0x6370, 0x636E, false, ProfileRG, HardwareTypeDecision::Refuse},
      {0x6370, 0x636E, false, ProfileEngineering, HardwareTypeDecision::AskOperator},
      {0x6370, kOldHardwareType, false, ProfileClient, HardwareTypeDecision::AskOperator},
      // After one accepted mismatch any later type passes without a question.
      {0x0070, 0x636E, true, ProfileClient, HardwareTypeDecision::Pass},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " vs " + std::to_string(c.unit));
    EXPECT_EQ(decideHardwareType(c.page, c.unit, c.accepted, c.profile), c.decision);
  }
}

TEST(HardwareTypeCheck, TypeTexts) {
  // The low byte gives the first character and the high byte the second: 0x6370 gives "pc" and
  // 0x0070 gives "p". A zero low byte gives an empty text.
  EXPECT_EQ(hardwareTypeText(0x6370), "pc");
  EXPECT_EQ(hardwareTypeText(0x0070), "p");
  EXPECT_EQ(hardwareTypeText(0x8B00), "OLD");
  EXPECT_EQ(hardwareTypeText(0x00E9), "\xC3\xA9");  // a Latin-1 letter shown in UTF-8
  EXPECT_EQ(hardwareTypeText(0x6300), "");
}

TEST(ReadBack, ComparesTheHalfBeingVerified) {
  PageImage image;
  for (std::uint16_t i = 0; i < 40; ++i) image.words.push_back(static_cast<std::uint16_t>(100 + i));
  const Words firstTen(image.words.begin(), image.words.begin() + 10);
  // With no offset, the read-back is compared with the page's first words, as many as were read.
  EXPECT_TRUE(readBackMatches(image, firstTen, {}));

  Words corrupted = firstTen;
  corrupted[9] ^= 1;
  EXPECT_FALSE(readBackMatches(image, corrupted, {}));

  // A second half compares from its offset.
  const Words tail(image.words.begin() + 30, image.words.end());
  // With offset 30, the ten words read back are compared with file words 30 to 39.
  EXPECT_TRUE(readBackMatches(image, tail, {.offset = 30}));
  EXPECT_FALSE(readBackMatches(image, firstTen, {.offset = 30}));
  // The unit cannot hold more than the page: a longer read-back is a difference.
  Words longer = tail;
  longer.push_back(0);
  EXPECT_FALSE(readBackMatches(image, longer, {.offset = 30}));
}

TEST(ReadBack, PageFifteenWordSixteenIsTheModuleWord) {
  PageImage image;
  image.words.assign(32, 0x1111);
  Words unit = image.words;
  unit[16] = 0x1534;
  const ReadBackContext page15{.offset = 0, .currentPage = 15, .pageOnly = false, .moduleWord = 0x1534};
  // On page 15, a full-page comparison expects word 16 to hold the module word instead of the
  // file's word, while every other word must still match the file.
  EXPECT_TRUE(readBackMatches(image, unit, page15));
  EXPECT_FALSE(readBackMatches(image, image.words, page15));
  Words differsAfterTheModuleWord = unit;
  differsAfterTheModuleWord[31] ^= 1;
  EXPECT_FALSE(readBackMatches(image, differsAfterTheModuleWord, page15));

  // "Somente página" writes the page as it is in the file.
  ReadBackContext pageOnly = page15;
  pageOnly.pageOnly = true;
  EXPECT_TRUE(readBackMatches(image, image.words, pageOnly));
  EXPECT_FALSE(readBackMatches(image, unit, pageOnly));

  // Other pages and second halves compare word 16 with the file.
  ReadBackContext page14 = page15;
  page14.currentPage = 14;
  EXPECT_FALSE(readBackMatches(image, unit, page14));
  ReadBackContext secondHalf = page15;
  secondHalf.offset = 8;
  // With offset 8, read-back index 8 is file word 16, and it is compared with the file's 0x1111,
  // not with the module word.
  EXPECT_TRUE(readBackMatches(image, Words(24, 0x1111), secondHalf));
}

}  // namespace
}  // namespace kad
