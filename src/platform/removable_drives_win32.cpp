// The unit's drive on Windows: removable drives by letter, reads past the cache with
// FILE_FLAG_NO_BUFFERING, writes through to the device.
#include "platform/removable_drives.h"

#include <malloc.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/drive_list.h"
#include "platform/wide_text_win32.h"

namespace kad::platform {

namespace fs = std::filesystem;

namespace {

// Larger than the sector of any drive a unit has, so that it suits every one.
constexpr std::size_t kDirectAlignment = 4096;

struct Handle {
  HANDLE value;
  explicit Handle(HANDLE handle) : value(handle) {}
  ~Handle() {
    if (value != INVALID_HANDLE_VALUE) ::CloseHandle(value);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return value != INVALID_HANDLE_VALUE; }
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Reads until `size` bytes or the end of the file; false on an error.
bool readAll(HANDLE file, std::uint8_t* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  while (got < size) {
    DWORD count = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
    if (!::ReadFile(file, buffer + got, asked, &count, nullptr)) return false;
    if (count == 0) break;
    got += count;
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> readUnbuffered(const fs::path& file, std::size_t size) {
  Handle handle(::CreateFileW(file.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING,
                              nullptr));
  if (!handle.ok()) return std::nullopt;
  // An unbuffered read takes whole sectors into a sector-aligned buffer.
  const std::size_t rounded = std::max(kDirectAlignment, (size + kDirectAlignment - 1) / kDirectAlignment * kDirectAlignment);
  std::unique_ptr<std::uint8_t, decltype(&::_aligned_free)> buffer(
      static_cast<std::uint8_t*>(::_aligned_malloc(rounded, kDirectAlignment)), &::_aligned_free);
  if (!buffer) return std::nullopt;
  std::size_t got = 0;
  if (!readAll(handle.value, buffer.get(), rounded, got)) return std::nullopt;
  return std::vector<std::uint8_t>(buffer.get(), buffer.get() + std::min(got, size));
}

std::optional<std::vector<std::uint8_t>> readBuffered(const fs::path& file, std::size_t size) {
  Handle handle(::CreateFileW(file.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!handle.ok()) return std::nullopt;
  std::vector<std::uint8_t> data(size);
  std::size_t got = 0;
  if (!readAll(handle.value, data.data(), size, got)) return std::nullopt;
  data.resize(got);
  return data;
}

// Writes `data` at the start of the file through the cache to the device, then asks the device
// to commit it. `disposition`: OPEN_EXISTING keeps the rest of the file, CREATE_ALWAYS makes the
// data the whole file.
bool writeThrough(const fs::path& file, std::span<const std::uint8_t> data, DWORD disposition) {
  Handle handle(::CreateFileW(file.c_str(), GENERIC_WRITE, kShareAll, nullptr, disposition, FILE_FLAG_WRITE_THROUGH,
                              nullptr));
  if (!handle.ok()) return false;
  std::size_t done = 0;
  while (done < data.size()) {
    DWORD written = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
    if (!::WriteFile(handle.value, data.data() + done, asked, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return ::FlushFileBuffers(handle.value) != 0;
}

}  // namespace

std::vector<fs::path> removableDriveRoots() {
  if (const wchar_t* list = ::_wgetenv(L"KAD_USB_DRIVES")) return folderList(utf8FromWide(list), ';');
  std::vector<fs::path> roots;
  wchar_t letters[4 * 26 + 2] = {};
  const DWORD length = ::GetLogicalDriveStringsW(static_cast<DWORD>(std::size(letters)), letters);
  if (length == 0 || length >= std::size(letters)) return roots;
  // "A:\<NUL>C:\<NUL>...<NUL>", already in drive-letter order.
  for (const wchar_t* root = letters; *root; root += std::wcslen(root) + 1) {
    if (::GetDriveTypeW(root) == DRIVE_REMOVABLE) roots.emplace_back(root);
  }
  return roots;
}

std::optional<std::vector<std::uint8_t>> readUncached(const fs::path& file, std::size_t size) {
  if (auto data = readUnbuffered(file, size)) return data;
  // A file system that refuses unbuffered reads (a network drive) is read as it comes.
  return readBuffered(file, size);
}

bool DeviceDriveWriter::overwriteStart(const fs::path& file, std::span<const std::uint8_t> data) {
  return writeThrough(file, data, OPEN_EXISTING) || failed();  // neither created nor truncated
}

bool DeviceDriveWriter::replaceContents(const fs::path& file, std::span<const std::uint8_t> data) {
  return writeThrough(file, data, CREATE_ALWAYS) || failed();
}

bool DeviceDriveWriter::failed() {
  switch (::GetLastError()) {
    case ERROR_WRITE_PROTECT:
    case ERROR_ACCESS_DENIED: lastFault_ = DriveWriteFault::ReadOnly; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: lastFault_ = DriveWriteFault::Full; break;
    default: lastFault_ = DriveWriteFault::Other;
  }
  return false;
}

}  // namespace kad::platform
