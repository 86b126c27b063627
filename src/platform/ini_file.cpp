/*
 * IniFile keeps no profile in memory. Every read or write takes the mutex, loads the file afresh
 * through readProfileText, and a change rewrites the whole file with one atomic write.
 * readProfileText checks the path's kind, reads every byte, converts UTF-16 with a byte-order mark
 * to UTF-8, and refuses text holding a NUL byte, so SimpleIni only ever sees 8-bit text. The
 * constructor removes temporaries left by crashed writes and moves an unreadable file aside under
 * a timestamped name, recording why. Writes never replace a file that cannot be loaded, and a
 * failed write calls report_ once the mutex is released.
 */
#include "platform/ini_file.h"

#include <SimpleIni.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>

#include "platform/atomic_write.h"
#include "platform/clock.h"
#include "platform/file_access.h"
#include "platform/utf8_path.h"

namespace kad::platform {
namespace {

using Ini = CSimpleIniA;  // section and key names compared without regard to case

namespace fs = std::filesystem;

// Encodes one code point in one to four bytes, e.g. U+00E9 gives C3 A9 and U+20AC gives E2 82 AC.
void appendUtf8(std::string& text, char32_t code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (code >> 18));
    text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// UTF-16 text (after its byte-order mark) as UTF-8; nothing when it is cut or a surrogate
// stands unpaired.
std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  // An odd byte count means the text was cut.
  if (bytes.size() % 2 != 0) return std::nullopt;
  const auto unitAt = [&](std::size_t at) -> char32_t {
    const auto first = static_cast<unsigned char>(bytes[at]), second = static_cast<unsigned char>(bytes[at + 1]);
    return bigEndian ? (first << 8 | second) : (second << 8 | first);
  };
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); at += 2) {
    char32_t code = unitAt(at);
    // A low surrogate with no high surrogate before it is unpaired.
    if (code >= 0xDC00 && code <= 0xDFFF) return std::nullopt;
    if (code >= 0xD800 && code <= 0xDBFF) {
      // A high surrogate as the last unit has no partner.
      if (at + 2 >= bytes.size()) return std::nullopt;
      const char32_t low = unitAt(at + 2);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      // Together with the loop's own step, this skips the low unit it just used.
      at += 2;
    }
    appendUtf8(text, code);
  }
  return text;
}

// The file's text as the profile reader takes it. Missing: an empty text. Anything that
// cannot be read as a profile: nothing, and the reason.
struct ProfileText {
  std::optional<std::string> text;
  IniFile::Unreadable problem = IniFile::Unreadable::SystemError;
  // Set only for SystemError: the errno value behind it.
  int systemError = 0;
};

ProfileText systemProblem(int error) {
  switch (error) {
    case ENAMETOOLONG: return {std::nullopt, IniFile::Unreadable::PathTooLong};
    case EACCES:
    case EPERM: return {std::nullopt, IniFile::Unreadable::NoPermission};
    default: return {std::nullopt, IniFile::Unreadable::SystemError, error};
  }
}

ProfileText readProfileText(const fs::path& path) {
  file_access::Kind kind = file_access::Kind::Missing;
  // errno comes from kindOf, which the Windows version sets through errnoOf.
  if (file_access::kindOf(path, kind) != 0) return systemProblem(errno);
  // A missing file reads as an empty profile, which is how the first write creates the file.
  if (kind == file_access::Kind::Missing) return {std::string()};
  // Checked before reading: the profile reader would take a folder's size for a file's.
  if (kind == file_access::Kind::Folder) return {std::nullopt, IniFile::Unreadable::Folder};
  // Devices, and on Windows links, are refused rather than followed.
  if (kind != file_access::Kind::Regular) return {std::nullopt, IniFile::Unreadable::NotPlainFile};
  const int fd = file_access::openForReading(path);
  if (fd < 0) return systemProblem(errno);
  std::string bytes;
  char block[4096];
  // The whole file is read into memory until readSome returns 0.
  for (;;) {
    const long count = file_access::readSome(fd, block, sizeof block);
    if (count < 0) {
      const int error = errno;
      file_access::closeFile(fd);
      return systemProblem(error);
    }
    if (count == 0) break;
    bytes.append(block, static_cast<std::size_t>(count));
  }
  file_access::closeFile(fd);

  std::string text;
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    // The mark's first byte chooses the byte order: FE FF is big-endian, FF FE little-endian.
    auto decoded = utf16ToUtf8(std::string_view(bytes).substr(2), bytes[0] == '\xFE');
    if (!decoded) return {std::nullopt, IniFile::Unreadable::DamagedUtf16};
    text = std::move(*decoded);
  } else {
    text = std::move(bytes);
  }
  // The NUL check runs on the final text, so a NUL produced by decoding UTF-16 is refused too.
  if (text.find('\0') != std::string::npos) return {std::nullopt, IniFile::Unreadable::NulByte};
  return {std::move(text)};
}

void prepare(Ini& ini) {
  // The text stays plain bytes, a repeated key keeps one value, a value spans one line, and keys
  // are saved as "key=value" with no spaces around the sign.
  ini.SetUnicode(false);
  ini.SetMultiKey(false);
  ini.SetMultiLine(false);
  ini.SetSpaces(false);
}

// Reads the profile; false (and an empty profile) when the file cannot be read as one.
bool load(Ini& ini, const fs::path& path) {
  prepare(ini);
  const auto read = readProfileText(path);
  if (!read.text) return false;
  ini.LoadData(read.text->data(), read.text->size());
  return true;
}

// "KAD.ini.unreadable-20261212-142700", with a number added when that name is taken.
fs::path asideName(const fs::path& path) {
  // The stamp uses local time to the second. Two files set aside within the same second get
  // numbered names.
  const LocalDateTime now = SystemClock().localNow();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day, now.hour, now.minute,
                now.second);
  fs::path base = path;
  base += std::string(".unreadable-") + stamp;
  fs::path candidate = base;
  std::error_code error;
  // symlink_status counts a dangling link as a taken name too. Numbering starts at -2.
  for (int number = 2; fs::exists(fs::symlink_status(candidate, error)); ++number) {
    candidate = base;
    candidate += "-";
    candidate += std::to_string(number);
  }
  return candidate;
}

// Temporary files of writes that a crash interrupted: "<name>.tmp<pid>" of a process that
// is gone. A live process's file is its write in progress and stays.
void removeStaleTemporaries(const fs::path& path) {
  // Compared as UTF-8, which every name converts to on every system.
  const std::string prefix = utf8Of(path.filename()) + std::string(kTemporaryInfix);
  std::error_code error;
  // A bare file name lives in the current folder.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = utf8Of(entry.path().filename());
    if (!name.starts_with(prefix)) continue;
    // Whatever follows the prefix must be the process id and nothing else; a name such as
    // "<prefix>12x" is left alone.
    const std::string digits(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end());
    long pid = 0;
    const auto [end, parseError] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    // Only positive ids are checked, since kill with 0 or a negative id would address process
    // groups.
    if (digits.empty() || parseError != std::errc() || end != digits.data() + digits.size() || pid <= 0) continue;
    // A process that cannot be shown to be gone counts as alive, and its file stays.
    if (!file_access::processIsGone(pid)) continue;
    std::error_code ignored;
    fs::remove(entry.path(), ignored);
  }
}

// The whole profile in one atomic write: a power cut leaves the old file or the new one.
bool save(const Ini& ini, const std::filesystem::path& path, const std::function<bool(int)>& diskSync) {
  std::string text;
  // SimpleIni returns a negative code when it cannot build the text; nothing is written then.
  if (ini.Save(text) < 0) return false;
  return writeFileAtomically(path, text, diskSync);
}

// Accepts an optional '-', then a "$" or "0x" hex prefix, then digits only, with no spaces. For
// example, "-$1F" gives -31 and "2147483648" is refused as out of range.
bool parseInteger(std::string_view text, int& value) {
  int base = 10;
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.starts_with("$")) {
    base = 16;
    text.remove_prefix(1);
  } else if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  long long parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed, base);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  if (negative) parsed = -parsed;
  // The range is checked on the wider type before narrowing, so an overflow is refused instead of
  // wrapped.
  if (parsed < INT32_MIN || parsed > INT32_MAX) return false;
  value = static_cast<int>(parsed);
  return true;
}

}  // namespace

// The constructor only reads the text to test it; nothing is kept.
IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {
  removeStaleTemporaries(path_);
  const auto read = readProfileText(path_);
  if (read.text) return;
  // The problem is recorded even when the move fails. In that case keptAs stays empty, the file
  // stays in place, and every write refuses it.
  unreadableAtOpen_ = UnreadableAtOpen{read.problem, read.systemError, std::nullopt};
  std::error_code error;
  const fs::path aside = asideName(path_);
  fs::rename(path_, aside, error);
  if (!error) unreadableAtOpen_->keptAs = aside;
}

// The file is read again on every call, so changes made by other processes show. A file that
// cannot be loaded reads as empty, giving the default.
std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
  std::lock_guard lock(mutex_);
  Ini ini;
  load(ini, path_);
  const char* value = ini.GetValue(std::string(section).c_str(), std::string(key).c_str(), nullptr);
  return value ? std::string(value) : std::string(defaultValue);
}

int IniFile::readInteger(std::string_view section, std::string_view key, int defaultValue) const {
  int value = defaultValue;
  const std::string text = readString(section, key, "");
  // A missing key reads as "", which fails to parse, so missing and malformed values both give
  // defaultValue.
  return parseInteger(text, value) ? value : defaultValue;
}

bool IniFile::sectionExists(std::string_view section) const {
  std::lock_guard lock(mutex_);
  Ini ini;
  load(ini, path_);
  return ini.GetSection(std::string(section).c_str()) != nullptr;
}

bool IniFile::keyExists(std::string_view section, std::string_view key) const {
  std::lock_guard lock(mutex_);
  Ini ini;
  load(ini, path_);
  return ini.GetValue(std::string(section).c_str(), std::string(key).c_str(), nullptr) != nullptr;
}

std::vector<std::string> IniFile::sections() const {
  std::lock_guard lock(mutex_);
  Ini ini;
  load(ini, path_);
  Ini::TNamesDepend names;
  ini.GetAllSections(names);
  // GetAllSections does not keep file order; sorting by load order restores it.
  names.sort(Ini::Entry::LoadOrder());
  std::vector<std::string> result;
  for (const auto& entry : names) result.emplace_back(entry.pItem);
  return result;
}

bool IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
  bool written = false;
  {
    std::lock_guard lock(mutex_);
    Ini ini;
    // Never replace a file that could not be read.
    if (load(ini, path_)) {
      const std::string sectionName(section), keyName(key), text(value);
      // A value the file already holds is on the disk: the start-up's writes of unchanged
      // settings cost no disk sync.
      const char* held = ini.GetValue(sectionName.c_str(), keyName.c_str(), nullptr);
      if (held && text == held) {
        written = true;
      } else {
        ini.SetValue(sectionName.c_str(), keyName.c_str(), text.c_str());
        written = save(ini, path_, diskSync_);
      }
    }
  }
  // report_ runs after the lock is released, so the callback never runs while the mutex is held.
  if (!written && report_) report_(path_);
  return written;
}

bool IniFile::writeInteger(std::string_view section, std::string_view key, int value) {
  return writeString(section, key, std::to_string(value));
}

bool IniFile::eraseSection(std::string_view section) {
  bool written = false;
  {
    std::lock_guard lock(mutex_);
    Ini ini;
    // Delete returns false when there was nothing to remove. That counts as written, with no save.
    if (load(ini, path_)) written = !ini.Delete(std::string(section).c_str(), nullptr, true) || save(ini, path_, diskSync_);
  }
  if (!written && report_) report_(path_);
  return written;
}

bool IniFile::eraseKey(std::string_view section, std::string_view key) {
  bool written = false;
  {
    std::lock_guard lock(mutex_);
    Ini ini;
    if (load(ini, path_)) {
      written = !ini.Delete(std::string(section).c_str(), std::string(key).c_str(), true) || save(ini, path_, diskSync_);
    }
  }
  if (!written && report_) report_(path_);
  return written;
}

bool folderTakesNewFiles(const std::filesystem::path& folder) {
  // The process id in the name keeps two processes probing one folder apart. Create::New fails on
  // an existing name instead of overwriting it.
  const fs::path probe = folder / (".kad-write-test" + std::to_string(file_access::currentProcessId()));
  const int fd = file_access::openForWriting(probe, file_access::Create::New, 0600);
  // A false return covers any reason the file could not be created.
  if (fd < 0) return false;
  file_access::closeFile(fd);
  std::error_code ignored;
  fs::remove(probe, ignored);
  return true;
}

}  // namespace kad::platform
