#include "platform/zip_extract.h"

#include <zip.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_access.h"
#include "platform/utf8_path.h"

namespace kad::platform {

namespace fs = std::filesystem;

namespace {

// Where an archive is unpacked first, inside the target folder so that the files move into
// place by renaming; an archive may not hold anything under this name.
const fs::path kStagingFolder = ".kad-unpacking";

// The entry's name as a relative path made only of plain names, or nothing when the name
// could lead anywhere but below the target folder. Archives made on Windows may use "\".
std::optional<fs::path> safeRelativePath(std::string name) {
  for (char& character : name) {
    if (character == '\\') character = '/';
  }
  if (name.empty() || name.front() == '/') return std::nullopt;
  fs::path relative;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == ".." || part.find(':') != std::string::npos) return std::nullopt;
    relative /= part;
  }
  if (relative.empty()) return std::nullopt;
  return relative;
}

// Creates the folders of a relative path below the target one by one. A link met on the
// way (one planted in the target folder) is refused, so nothing is created elsewhere.
bool prepareFolder(const fs::path& target, const fs::path& relativeFolder) {
  fs::path folder = target;
  for (const auto& part : relativeFolder) {
    folder /= part;
    std::error_code error;
    const auto status = fs::symlink_status(folder, error);
    if (fs::is_symlink(status)) return false;
    if (fs::is_directory(status)) continue;
    if (fs::exists(status) || !fs::create_directory(folder, error) || error) return false;
  }
  return true;
}

enum class CopyResult { Ok, Damaged, Failed, TooLarge };

// Copies one entry to its place in the staging folder, counting its bytes against what the
// limit still allows; the bytes actually read count, whatever the archive declares.
CopyResult copyEntry(zip_t* archive, zip_uint64_t index, const fs::path& destination, unsigned mode,
                     std::uint64_t& allowedBytes) {
  zip_file_t* entry = zip_fopen_index(archive, index, 0);
  if (entry == nullptr) return CopyResult::Damaged;
  const int fd = file_access::openForWriting(destination, file_access::Create::New, mode);
  CopyResult result = fd >= 0 ? CopyResult::Ok : CopyResult::Failed;
  std::array<char, 16 * 1024> block{};
  while (result == CopyResult::Ok) {
    const zip_int64_t count = zip_fread(entry, block.data(), block.size());  // fails on a bad CRC or a cut entry
    if (count < 0) result = CopyResult::Damaged;
    if (count <= 0) break;
    if (static_cast<std::uint64_t>(count) > allowedBytes) {
      result = CopyResult::TooLarge;
      break;
    }
    allowedBytes -= static_cast<std::uint64_t>(count);
    if (!file_access::writeAll(fd, block.data(), static_cast<std::size_t>(count))) result = CopyResult::Failed;
  }
  zip_fclose(entry);
  if (fd >= 0) {
    if (!file_access::setPermissions(fd, mode) && result == CopyResult::Ok) result = CopyResult::Failed;
    if (!file_access::closeFile(fd) && result == CopyResult::Ok) result = CopyResult::Failed;
  }
  return result;
}

std::uint64_t freeSpaceOf(const fs::path& folder) {
  std::error_code error;
  const auto space = fs::space(folder, error);
  return error ? UINT64_MAX : space.available;  // a disk that does not say is not held against the archive
}

// What the entries say they unpack to; the copy counts again as it reads.
std::uint64_t declaredSize(zip_t* archive) {
  std::uint64_t total = 0;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
      total = stat.size > UINT64_MAX - total ? UINT64_MAX : total + stat.size;
    }
  }
  return total;
}

// A staged file may go to its place when no folder on its way is a link or a file and the
// place itself is not a folder. Checked for every file before the first one moves.
bool placeable(const fs::path& target, const fs::path& relative) {
  fs::path folder = target;
  for (const auto& part : relative.parent_path()) {
    folder /= part;
    std::error_code error;
    const auto status = fs::symlink_status(folder, error);
    if (!fs::exists(status)) return true;  // made fresh below
    if (fs::is_symlink(status) || !fs::is_directory(status)) return false;
  }
  std::error_code error;
  const auto status = fs::symlink_status(target / relative, error);
  return !fs::is_directory(status) || fs::is_symlink(status);
}

// The file type in the Unix mode an archive made on Unix stores, whatever system unpacks it.
constexpr unsigned kUnixFileType = 0170000;
constexpr unsigned kUnixSymbolicLink = 0120000;

// Unpacks every entry below the staging folder. The report says whether all came out whole.
void unpackInto(zip_t* archive, const fs::path& staging, const ZipLimits& limits, ZipReport& report) {
  std::uint64_t allowedBytes = limits.maxTotalBytes;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* rawName = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (rawName == nullptr) {
      ++report.damaged;
      continue;
    }
    const std::string name = rawName;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    unsigned mode = 0644;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX && (attributes >> 16) != 0) {
      const unsigned stored = static_cast<unsigned>(attributes >> 16);
      if ((stored & kUnixFileType) == kUnixSymbolicLink) {
        ++report.refused;
        continue;
      }
      mode = (stored & 0777) | 0600;  // we must be able to replace it next time
    }
    const auto relative = safeRelativePath(name);
    if (!relative || *relative->begin() == kStagingFolder) {
      ++report.refused;
      continue;
    }
    const bool isFolder = name.back() == '/' || name.back() == '\\';
    if (!prepareFolder(staging, isFolder ? *relative : relative->parent_path())) {
      ++report.failed;
      continue;
    }
    if (isFolder) continue;
    switch (copyEntry(archive, index, staging / *relative, mode, allowedBytes)) {
      case CopyResult::Ok: break;
      case CopyResult::Damaged: ++report.damaged; break;
      case CopyResult::Failed: ++report.failed; break;
      case CopyResult::TooLarge: report.tooLarge = true; return;
    }
  }
}

// Moves every staged file and folder to its place in the target; false when one could not go.
bool moveIntoPlace(const fs::path& staging, const fs::path& target, int& written) {
  std::vector<fs::path> folders, files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(staging, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const fs::path relative = it->path().lexically_relative(staging);
    (it->is_directory() ? folders : files).push_back(relative);
  }
  if (error) return false;
  for (const auto& file : files) {
    if (!placeable(target, file)) return false;
  }
  for (const auto& folder : folders) {
    if (!prepareFolder(target, folder)) return false;
  }
  for (const auto& file : files) {
    if (!prepareFolder(target, file.parent_path())) return false;
    // Replaces a file or link, never writes through it.
    if (!file_access::replaceFile(staging / file, target / file)) return false;
    ++written;
  }
  return true;
}

}  // namespace

ZipReport extractZip(const fs::path& archivePath, const fs::path& targetFolder, const ZipLimits& limits) {
  ZipReport report;
  int errorCode = 0;
  // libzip takes the name in UTF-8 on Windows, as the bytes it is elsewhere.
  zip_t* archive = zip_open(utf8Of(archivePath).c_str(), ZIP_RDONLY, &errorCode);
  if (archive == nullptr) return report;
  report.opened = true;

  std::error_code error;
  const bool targetWasThere = fs::exists(targetFolder, error);
  fs::create_directories(targetFolder, error);
  const fs::path target = fs::absolute(targetFolder, error);
  const fs::path staging = target / kStagingFolder;
  fs::remove_all(staging, error);  // left by an unpacking that was killed
  if (error || !fs::is_directory(target) || !fs::create_directory(staging, error) || error) {
    report.failed = 1;
    zip_discard(archive);
    return report;
  }

  const std::uint64_t declared = declaredSize(archive);
  const auto freeSpace = limits.freeSpace ? limits.freeSpace : freeSpaceOf;
  if (declared > limits.maxTotalBytes) report.tooLarge = true;
  else if (declared > freeSpace(target)) report.noRoom = true;
  else unpackInto(archive, staging, limits, report);
  zip_discard(archive);

  if (report.ok() && limits.acceptContents && !limits.acceptContents(staging)) report.notAccepted = true;
  if (report.ok() && !moveIntoPlace(staging, target, report.written)) ++report.failed;
  fs::remove_all(staging, error);
  if (!report.ok() && !targetWasThere) fs::remove(target, error);  // only when still empty
  return report;
}

}  // namespace kad::platform
