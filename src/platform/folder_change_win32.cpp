// A folder's change notice on Windows: one change notification for the length of one wait.
#include <windows.h>

#include "platform/clock.h"

namespace kad::platform {

bool waitForFolderChange(const std::filesystem::path& folder, std::chrono::milliseconds longest) {
  constexpr DWORD kChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
  const HANDLE notice = ::FindFirstChangeNotificationW(folder.c_str(), FALSE, kChanges);
  if (notice == INVALID_HANDLE_VALUE) return false;
  ::WaitForSingleObject(notice, static_cast<DWORD>(longest.count()));
  ::FindCloseChangeNotification(notice);
  return true;
}

}  // namespace kad::platform
