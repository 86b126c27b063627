/*
 * Windows versions of the file_access calls. They hand back C runtime descriptors, so callers use
 * the same interface as on POSIX. errnoOf turns Win32 error codes into errno values, so callers
 * can still tell missing, denied, existing and too-long names apart. Reads and writes are cut into
 * chunks of at most 0x40000000 bytes (1 GiB), because the runtime and ReadFile take 32-bit counts.
 * replaceFile and removeReplacedPrograms work as a pair: a running program's file is renamed to
 * its name plus ".replaced", and later calls delete such files once nothing runs them.
 */
#include "platform/file_access.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/process.h"

namespace kad::platform::file_access {

namespace {

// The suffix of a running program that a replacement moved aside.
constexpr wchar_t kAsideSuffix[] = L".replaced";

// A sharing violation maps to EACCES like a denial, so the profile reader reports a file another
// process holds open as NoPermission. Any code not listed becomes EIO.
int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME: return ENAMETOOLONG;
    default: return EIO;
  }
}

// Returns false, so a failing branch can set errno and return in one statement.
bool failWith(DWORD error) {
  errno = errnoOf(error);
  return false;
}

}  // namespace

// The directory bit is tested first, so a directory link or junction still reports Folder. Other
// reparse points and devices report Other.
int kindOf(const std::filesystem::path& path, Kind& kind) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      failWith(error);
      return -1;
    }
    kind = Kind::Missing;
    return 0;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) kind = Kind::Folder;
  else if (attributes & (FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)) kind = Kind::Other;
  else kind = Kind::Regular;
  return 0;
}

int openForReading(const std::filesystem::path& path) {
  // Binary mode stops the runtime from translating line endings. _O_NOINHERIT plays the part of
  // O_CLOEXEC.
  return ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int openRegularFileForReading(const std::filesystem::path& path, std::uint64_t& size) {
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, which is then no regular file.
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    failWith(::GetLastError());
    return -1;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool regular = ::GetFileInformationByHandle(handle, &info) &&
                       !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                                  FILE_ATTRIBUTE_DEVICE));
  // After _open_osfhandle succeeds, the descriptor owns the handle and only closeFile releases it.
  // When the file is not regular or the call fails, the handle is closed here.
  const int fd = regular ? ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY) : -1;
  if (fd < 0) {
    ::CloseHandle(handle);
    return -1;
  }
  // The size is rebuilt from two 32-bit halves, e.g. high 1 and low 5 give 4294967301.
  size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return fd;
}

int openForWriting(const std::filesystem::path& path, Create how, unsigned) {
  const int flags = how == Create::New ? _O_EXCL : _O_TRUNC;
  // The permissions argument is ignored; the runtime creates the file readable and writable.
  return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT | flags, _S_IREAD | _S_IWRITE);
}

int openForAppending(const std::filesystem::path& path) {
  // Append access without write access: the system puts every write at the end of the file,
  // which the C runtime's _O_APPEND (a seek, then the write) does not promise.
  HANDLE handle = ::CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EACCES;
    return -1;
  }
  // From here the descriptor owns the handle. On failure the handle is closed, so nothing leaks.
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_APPEND);
  if (fd < 0) ::CloseHandle(handle);
  return fd;
}

bool lockExclusively(int fd) {
  OVERLAPPED whole{};
  // Offset 0 with the largest possible length covers the whole file, however far it grows. Without
  // LOCKFILE_FAIL_IMMEDIATELY the call waits until the lock is granted, like flock.
  if (::LockFileEx(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD,
                   &whole)) {
    return true;
  }
  errno = EACCES;
  return false;
}

bool sizeOf(int fd, std::uint64_t& size) {
  LARGE_INTEGER length{};
  if (!::GetFileSizeEx(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), &length)) {
    errno = EIO;
    return false;
  }
  size = static_cast<std::uint64_t>(length.QuadPart);
  return true;
}

long readSome(int fd, void* buffer, std::size_t size) {
  // _read takes an unsigned count, so a larger request reads at most 0x40000000 bytes and the
  // caller loops for the rest.
  const unsigned chunk = size > 0x40000000 ? 0x40000000u : static_cast<unsigned>(size);
  return ::_read(fd, buffer, chunk);
}

long readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const DWORD asked = size > 0x40000000 ? 0x40000000u : static_cast<DWORD>(size);
  HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  // The OVERLAPPED offset makes ReadFile read at that position. Reading at or past the end reports
  // ERROR_HANDLE_EOF, which becomes 0 as pread would return.
  if (::ReadFile(handle, buffer, asked, &got, &at)) return static_cast<long>(got);
  return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

bool writeAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const unsigned chunk = size > 0x40000000 ? 0x40000000u : static_cast<unsigned>(size);
    const int written = ::_write(fd, bytes, chunk);
    // Windows has no EINTR to retry: any zero or negative count ends the write as a failure.
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// _commit flushes the file's buffers to the disk, the counterpart of fsync.
bool syncToDisk(int fd) { return ::_commit(fd) == 0; }

// Windows files have no Unix permission bits; a file this program writes is always writable.
bool setPermissions(int, unsigned) { return true; }

bool closeFile(int fd) { return ::_close(fd) == 0; }

bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  constexpr DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  // A running program cannot be overwritten, but it can be renamed: it moves aside, the new file
  // takes its name, and the old one goes with the first replacement after nothing runs it.
  const std::wstring aside = to.wstring() + kAsideSuffix;
  ::DeleteFileW(aside.c_str());  // one an earlier replacement left, unless it still runs
  // The usual case: nothing runs the target, and one move replaces it.
  if (::MoveFileExW(from.c_str(), to.c_str(), flags)) return true;
  const DWORD error = ::GetLastError();
  // Only a denial or a sharing violation points to a running program; any other error fails at
  // once with its errno.
  if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return failWith(error);
  // A running program's file cannot be overwritten, but it can be renamed, which frees its name
  // for the new file.
  if (!::MoveFileExW(to.c_str(), aside.c_str(), flags)) return failWith(::GetLastError());
  if (!::MoveFileExW(from.c_str(), to.c_str(), flags)) {
    const DWORD moveError = ::GetLastError();
    ::MoveFileExW(aside.c_str(), to.c_str(), flags);  // the old file back in its place
    return failWith(moveError);
  }
  ::DeleteFileW(aside.c_str());  // fails while it runs
  return true;
}

long currentProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

bool processIsGone(long processId) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
  // OpenProcess fails with ERROR_INVALID_PARAMETER when no process has that id. Any other failure,
  // such as access denied, counts as still running, so a file tied to that process stays.
  if (process == nullptr) return ::GetLastError() == ERROR_INVALID_PARAMETER;
  DWORD exitCode = 0;
  // A handle can be opened to a process that has already ended, so its exit code decides.
  const bool ended = ::GetExitCodeProcess(process, &exitCode) && exitCode != STILL_ACTIVE;
  ::CloseHandle(process);
  return ended;
}

}  // namespace kad::platform::file_access

namespace kad::platform {

// Deletes each "<program>.replaced" file in the folder, but only when it is a regular file and
// "<program>" still exists. Folder errors end the scan without an exception.
void removeReplacedPrograms(const std::filesystem::path& folder) {
  std::error_code error;
  const std::wstring_view suffix = file_access::kAsideSuffix;
  // increment(error) ends the loop on a listing error instead of throwing.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::wstring& aside = it->path().native();
    if (!aside.ends_with(suffix)) continue;
    const std::wstring program = aside.substr(0, aside.size() - suffix.size());
    std::error_code kindError;
    if (!std::filesystem::is_regular_file(it->path(), kindError) || !std::filesystem::exists(program, kindError)) {
      continue;
    }
    ::DeleteFileW(aside.c_str());  // fails while it still runs: the next start takes it
  }
}

}  // namespace kad::platform
