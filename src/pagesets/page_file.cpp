#include "pagesets/page_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "pagesets/page_set_layout.h"
#include "pagesets/personal_data.h"

namespace kad {

namespace {

// Every character of a page set passes this test at least once: a look-up rather than six comparisons.
constexpr std::array<bool, 256> kSeparators = [] {
  std::array<bool, 256> separators{};
  for (const char c : {' ', '\t', '\n', '\r', '\v', '\f'}) separators[static_cast<unsigned char>(c)] = true;
  return separators;
}();

bool isSeparator(char c) { return kSeparators[static_cast<unsigned char>(c)]; }

// Whether any of the eight characters at `at` is below '!', as every separator is. A record is
// tens of characters without one: its end is found eight characters at a time.
bool mayHoldSeparator(const char* at) {
  std::uint64_t chunk = 0;
  std::memcpy(&chunk, at, sizeof chunk);
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighBits = 0x8080808080808080;
  return ((chunk - kOnes * '!') & ~chunk & kHighBits) != 0;
}

// Splits the text into tokens, one at a time.
class TokenReader {
 public:
  explicit TokenReader(std::string_view text) : text_(text) {}

  // Next token, or empty at the end of the text.
  std::string_view next() {
    while (pos_ < text_.size() && isSeparator(text_[pos_])) ++pos_;
    const std::size_t start = pos_;
    while (pos_ + 8 <= text_.size() && !mayHoldSeparator(text_.data() + pos_)) pos_ += 8;
    while (pos_ < text_.size() && !isSeparator(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// A page set holds hundreds of thousands of words, all read before the first is written: a look-up per
// digit keeps the unit from waiting on the parse. -1 marks a character that is no digit.
constexpr std::array<std::int8_t, 256> kHexDigits = [] {
  std::array<std::int8_t, 256> digits{};
  digits.fill(-1);
  for (int i = 0; i < 10; ++i) digits['0' + i] = static_cast<std::int8_t>(i);
  for (int i = 0; i < 6; ++i) {
    digits['A' + i] = static_cast<std::int8_t>(10 + i);
    digits['a' + i] = static_cast<std::int8_t>(10 + i);
  }
  return digits;
}();

// The word of four hexadecimal digits at `text`, or -1 when any of them is no digit.
inline int hexWordAt(const char* text) {
  const auto digit = [&](int i) { return kHexDigits[static_cast<unsigned char>(text[i])]; };
  const int d0 = digit(0), d1 = digit(1), d2 = digit(2), d3 = digit(3);
  if ((d0 | d1 | d2 | d3) < 0) return -1;
  return d0 << 12 | d1 << 8 | d2 << 4 | d3;
}

std::optional<std::uint16_t> hexWord(std::string_view token, std::size_t at) {
  if (at + 4 > token.size()) return std::nullopt;
  const int word = hexWordAt(token.data() + at);
  if (word < 0) return std::nullopt;
  return static_cast<std::uint16_t>(word);
}

PageFileResult refused(PageFileFault fault) { return PageFileResult{std::nullopt, fault}; }

// Where the words of a page go: storage sized once for the most the text can hold, filled from
// the front. Written through a pointer, not pushed: a push per word went through memory.
struct WordSink {
  std::uint16_t* next;
  std::uint16_t* end;
};

// Reads the data words of one record from `first` on, up to the word followed by '7'.
std::optional<PageFileFault> readRecordWords(std::string_view token, std::size_t first, WordSink& sink) {
  std::uint16_t* next = sink.next;
  for (std::size_t p = first;; p += 5) {
    if (p + 4 >= token.size()) return PageFileFault::NoChecksumTag;
    const int word = hexWordAt(token.data() + p);
    if (word < 0) return PageFileFault::BadHexDigit;
    if (next == sink.end) return PageFileFault::TooManyWords;
    *next++ = static_cast<std::uint16_t>(word);
    if (token[p + 4] == '7') {
      sink.next = next;
      return std::nullopt;
    }
  }
}

}  // namespace

std::string_view describePageFileFault(PageFileFault fault) {
  switch (fault) {
    case PageFileFault::CannotOpen: return "cannot be opened";
    case PageFileFault::TooLarge: return "too large for a page file";
    case PageFileFault::Empty: return "empty";
    case PageFileFault::HeaderIsEndOrSkip: return "no header record";
    case PageFileFault::NoEndToken: return "no end token";
    case PageFileFault::TokenTooLong: return "token too long";
    case PageFileFault::NoChecksumTag: return "record without checksum tag";
    case PageFileFault::BadHexDigit: return "not a hexadecimal word";
    case PageFileFault::TooManyWords: return "more words than a page holds";
  }
  return "unknown";
}

PageFileResult parsePageText(std::string_view text) {
  TokenReader reader(text);
  ParsedPageFile page;
  // Every word takes at least five characters (four digits and its tag): the text cannot hold more
  // words than this, and a page no more than kMaxPageWords.
  page.words.resize(std::min(kMaxPageWords, text.size() / 5 + 1));
  WordSink sink{page.words.data(), page.words.data() + page.words.size()};

  const std::string_view header = reader.next();
  if (header.empty()) return refused(PageFileFault::Empty);
  if (header.front() == ':' || header.front() == 'C') return refused(PageFileFault::HeaderIsEndOrSkip);
  if (header.size() > kMaxTokenLength) return refused(PageFileFault::TokenTooLong);
  const auto address = hexWord(header, 14);
  if (!address) return refused(header.size() < 18 ? PageFileFault::NoChecksumTag : PageFileFault::BadHexDigit);
  page.headerLoadAddress = *address;
  if (const auto fault = readRecordWords(header, 19, sink)) return refused(*fault);
  page.recordCount = 1;

  for (;;) {
    std::string_view token = reader.next();
    // A 'C' token is skipped; the token after it is a record even if it starts with 'C' too.
    if (!token.empty() && token.front() == 'C') token = reader.next();
    if (token.empty()) return refused(PageFileFault::NoEndToken);
    if (token.front() == ':') break;
    if (token.size() > kMaxTokenLength) return refused(PageFileFault::TokenTooLong);
    if (const auto fault = readRecordWords(token, 1, sink)) return refused(*fault);
    ++page.recordCount;
  }
  page.words.resize(static_cast<std::size_t>(sink.next - page.words.data()));
  return PageFileResult{std::move(page), PageFileFault::CannotOpen};
}

PageFileResult readPageFile(const std::filesystem::path& path) { return PageFileReader().read(path); }

PageFileResult PageFileReader::read(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return refused(PageFileFault::CannotOpen);
  const auto size = std::filesystem::file_size(path, error);
  if (error) return refused(PageFileFault::CannotOpen);
  if (size > kMaxPageFileBytes) return refused(PageFileFault::TooLarge);
  std::ifstream file(path, std::ios::binary);
  if (!file) return refused(PageFileFault::CannotOpen);
  text_.resize(static_cast<std::size_t>(size));
  file.read(text_.data(), static_cast<std::streamsize>(text_.size()));
  if (file.bad()) return refused(PageFileFault::CannotOpen);
  return parsePageText(std::string_view(text_).substr(0, static_cast<std::size_t>(file.gcount())));
}

std::vector<PageFileResult> readPageFiles(const std::vector<std::filesystem::path>& files) {
  std::vector<PageFileResult> results(files.size());
  // Each worker takes the next file not yet taken and writes only its result's slot.
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    PageFileReader reader;
    for (std::size_t i = next++; i < files.size(); i = next++) results[i] = reader.read(files[i]);
  };
  const std::size_t threads = std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()), 4, files.size()});
  std::vector<std::jthread> helpers;
  for (std::size_t i = 1; i < threads; ++i) helpers.emplace_back(work);
  work();
  return results;  // the helpers are joined first, as they go out of scope
}

std::optional<std::uint64_t> pageSetFingerprint(const std::filesystem::path& folder) {
  std::error_code error;
  std::vector<std::filesystem::path> files;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == ".tag" && it->is_regular_file(error)) files.push_back(it->path());
  }
  if (error) return std::nullopt;
  std::sort(files.begin(), files.end());
  // 64-bit FNV-1a over each file's name, a separator and its bytes.
  std::uint64_t hash = 0xcbf29ce484222325;
  const auto add = [&hash](std::string_view bytes) {
    for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
  };
  std::string text;
  for (const auto& file : files) {
    const auto size = std::filesystem::file_size(file, error);
    std::ifstream in(file, std::ios::binary);
    if (error || size > kMaxPageFileBytes || !in) return std::nullopt;
    text.resize(static_cast<std::size_t>(size));
    if (!in.read(text.data(), static_cast<std::streamsize>(size))) return std::nullopt;
    add(file.filename().string());
    add(std::string_view("\0", 1));
    add(std::to_string(text.size()));
    add(text);
  }
  return hash;
}

bool takesLoadAddress(const std::filesystem::path& pageFile, const std::filesystem::path& programDir, LinkMode link) {
  if (link == LinkMode::USB) return false;
  return pageFile == programDir / "user.tag" || pageFile == programDir / "bootgra.tag";
}

bool isX50rFile(const std::filesystem::path& pageFile) { return pageFile.filename() == "x50r.tag"; }

PageSetCheck checkPageSetWords(EquipmentModel model, const PageImage& pageZero) {
  const std::uint16_t code = pageZero.wordAt(kEquipmentCodeWord);
  const std::uint16_t format = pageZero.wordAt(kFormatVersionWord);
  if (format >= 7) return {PageSetVerdict::NewerFormat};

  bool passes = true;
  switch (normalizedModel(model)) {
    case EquipmentModel::E1: passes = code == 200 || code == 202; break;
    case EquipmentModel::T1: passes = format <= 1 ? code == 200 : code == 201; break;
    case EquipmentModel::TIM:
    case EquipmentModel::TIMSK: passes = code == 300; break;
    case EquipmentModel::DSL2: passes = code == 400; break;
    default: break;
  }
  if (!passes) return {PageSetVerdict::WrongModel};
  return {PageSetVerdict::Accepted, normalizedModel(model) == EquipmentModel::E1 && code == 202};
}

HardwareTypeDecision decideHardwareType(std::uint16_t pageType, std::uint16_t unitType, bool mismatchAccepted,
                                        ProfileKind profile) {
  if (pageType == unitType || mismatchAccepted) return HardwareTypeDecision::Pass;
  if (profile == ProfileEngineering || unitType == kOldHardwareType) return HardwareTypeDecision::AskOperator;
  return HardwareTypeDecision::Refuse;
}

std::string hardwareTypeText(std::uint16_t typeWord) {
  if (typeWord == kOldHardwareType) return "OLD";
  const char low = static_cast<char>(typeWord & 0xFF);
  const char high = static_cast<char>(typeWord >> 8);
  // A zero byte is no character: the unit's one-letter types leave the high byte zero.
  std::string latin1;
  if (low != 0) latin1 += low;
  if (low != 0 && high != 0) latin1 += high;
  return utf8FromLatin1(latin1);
}

bool readBackMatches(const PageImage& image, std::span<const std::uint16_t> readBack, const ReadBackContext& context) {
  if (readBack.empty()) return true;
  // Past the page's own words there is nothing the unit was meant to hold.
  if (context.offset >= image.wordCount() || readBack.size() > image.wordCount() - context.offset) return false;
  const std::uint16_t* expected = image.words.data() + context.offset;
  // Whole halves are compared as memory: a page set is read back word for word.
  const auto same = [&](std::size_t from, std::size_t to) {
    return std::equal(readBack.data() + from, readBack.data() + to, expected + from);
  };
  // Page 15's first half holds the unit's module word at word 16, unless the page goes as its file has it.
  const bool moduleWordAt16 =
      context.currentPage == 15 && context.offset == 0 && !context.pageOnly && readBack.size() > 16;
  if (!moduleWordAt16) return same(0, readBack.size());
  return same(0, 16) && readBack[16] == context.moduleWord && same(17, readBack.size());
}

}  // namespace kad
