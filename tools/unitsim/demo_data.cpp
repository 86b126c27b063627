/*
 * Produces synthetic firmware files in the page-file text format. pageWords makes a recognisable
 * word pattern for one page. pageFileText renders words as a header record followed by records of
 * hexadecimal words. writeDemoProgramDirectory uses both to write RAM programs, a page set and a
 * brand file into a program directory.
 */
#include "demo_data.h"

#include <cstdio>
#include <fstream>

namespace kad::unitsim {
namespace {

constexpr std::size_t kWordsPerRecord = 8;  // keeps every record token well under 99 characters
// 'p' (0x70) fills bits 0–7 and 'c' (0x63) bits 8–15, giving 0x6370.
constexpr std::uint16_t kHardwarePc = 'p' | ('c' << 8);  // first character in the low byte

void writeText(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::vector<std::uint16_t> pageWords(int page, int count) {
  std::vector<std::uint16_t> words(static_cast<std::size_t>(count));
  // Each word first gets page * 0x100 + i, so word 7 of page 3 is 0x0307 and shows both its page
  // and its position. The fixed words below overwrite some of these, each only when the page is
  // long enough to hold it.
  for (int i = 0; i < count; ++i) words[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(page * 0x100 + i);
  words[0] = 0x7E57;  // "TEST"
  if (count > 1) words[1] = static_cast<std::uint16_t>(page);
  if (count > 14) words[14] = kHardwarePc;
  if (page == 0 && count > 5) {
    words[4] = 200;  // the E1 equipment code
    words[5] = 1;    // page-format version
  }
  if (page == 0 && count > 155) {
    words[154] = words[155] = 0;  // equal check words: the unit may be written again
  }
  return words;
}

}  // namespace

std::string pageFileText(std::uint16_t loadAddress, const std::vector<std::uint16_t>& words) {
  auto record = [&](std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to; ++i) {
      // Four hexadecimal digits plus the terminating zero fill the five bytes, and a 16-bit word
      // never needs more.
      char word[5];
      std::snprintf(word, sizeof word, "%04X", words[i]);
      text += word;
      // Each word is followed by a separator: "B" between words and "7" after the last word of a
      // record.
      text += i + 1 == to ? "7" : "B";
    }
    return text + "F0000F";  // checksum field and end tag: never read by the uploader
  };
  char header[32];
  std::snprintf(header, sizeof header, "K0000TESTDATA9%04XB", loadAddress);
  // The first record shares the header's line, and later lines start with "B". Twenty words give
  // lines of 8, 8 and 4 words and then the closing ":" line. No words give the header with an
  // empty record.
  std::string text = header + record(0, std::min<std::size_t>(words.size(), kWordsPerRecord)) + "\n";
  for (std::size_t from = kWordsPerRecord; from < words.size(); from += kWordsPerRecord) {
    text += "B" + record(from, std::min(words.size(), from + kWordsPerRecord)) + "\n";
  }
  return text + ":\n";
}

void writeDemoProgramDirectory(const std::filesystem::path& programDir, int wordsPerPage) {
  writeText(programDir / "TEST-DATA.txt",
            "Everything in this folder was made by kad-unitsim for a demonstration: the RAM programs\n"
            "\"user.tag\", \"flash_r2.tag\" and \"bootgra.tag\" and the page set RQV527E1/HARD_PF/ are\n"
            "synthetic test data, not firmware of any unit. Never write them to a real unit.\n");
  writeText(programDir / "user.tag", pageFileText(0x0800, pageWords(99, 64)));
  writeText(programDir / "flash_r2.tag", pageFileText(0x0800, pageWords(98, 64)));
  writeText(programDir / "bootgra.tag", pageFileText(0x0900, pageWords(97, 64)));
  const auto pageSet = programDir / "RQV527E1" / "HARD_PF";
  for (int page = 0; page <= 20; ++page) {
    writeText(pageSet / ("page" + std::to_string(page) + ".tag"), pageFileText(0x8000, pageWords(page, wordsPerPage)));
  }
  // page25 is written beside pages 0 to 20, so pages 21 to 24 are absent from the set.
  writeText(pageSet / "page25.tag", pageFileText(0x8000, pageWords(25, wordsPerPage)));
  // The package is recorded as present, and nothing is asked at start.
  writeText(programDir / "DORN.ini",
            "[Atualiza]\nAutomatico=N?o\n[Version]\nVER_E1=1\n[Equipment]\nHARD_E1=$0pf.\n[Config]\nLanguage=English\n");
}

}  // namespace kad::unitsim
