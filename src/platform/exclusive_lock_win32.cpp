#include "platform/exclusive_lock.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <utility>

namespace kad::platform {

namespace {

// The folder's full path, as the system resolves it (links and 8.3 names followed), in
// lower case: one name per folder however it is written.
std::wstring folderIdentity(HANDLE folder) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(folder, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(length + 1);
  }
  std::transform(path.begin(), path.end(), path.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return path;
}

// A named mutex of the folder's path, taken at once or not at all.
HANDLE lockFolder(HANDLE folder) {
  std::wstring name = folderIdentity(folder);
  if (name.empty()) return nullptr;
  std::replace(name.begin(), name.end(), L'\\', L'/');  // a backslash would make it a namespace path
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, (L"Local\\kad-lock:" + name).c_str());
  if (mutex == nullptr) return nullptr;
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {  // held, by this process or another
    ::CloseHandle(mutex);
    return nullptr;
  }
  return mutex;
}

}  // namespace

std::optional<ExclusiveLock> ExclusiveLock::tryTake(const std::filesystem::path& path) {
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) {
    ::CloseHandle(handle);
    return std::nullopt;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    HANDLE mutex = lockFolder(handle);
    ::CloseHandle(handle);
    if (mutex == nullptr) return std::nullopt;
    return ExclusiveLock(reinterpret_cast<std::intptr_t>(mutex));
  }
  OVERLAPPED whole{};
  if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
    ::CloseHandle(handle);
    return std::nullopt;
  }
  return ExclusiveLock(reinterpret_cast<std::intptr_t>(handle));
}

void ExclusiveLock::release() {
  // Closing the file's handle ends its lock; closing the last handle of the mutex removes it.
  if (held_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(held_));
  held_ = -1;
}

ExclusiveLock::ExclusiveLock(ExclusiveLock&& other) noexcept : held_(std::exchange(other.held_, -1)) {}

ExclusiveLock& ExclusiveLock::operator=(ExclusiveLock&& other) noexcept {
  if (this != &other) {
    release();
    held_ = std::exchange(other.held_, -1);
  }
  return *this;
}

ExclusiveLock::~ExclusiveLock() { release(); }

}  // namespace kad::platform
