/*
 * Writes the text to a temporary file named after the target plus the process id, syncs it, then
 * renames it over the target. If the write, the sync or the rename fails, the temporary file is
 * removed.
 */
#include "platform/atomic_write.h"

#include <string>

#include "platform/file_access.h"

namespace kad::platform {

bool writeFileAtomically(const std::filesystem::path& path, std::string_view text,
                         const std::function<bool(int)>& diskSync) {
  std::filesystem::path temporary = path;
  // The process id keeps two processes writing one target from sharing a temporary file.
  temporary += std::string(kTemporaryInfix) + std::to_string(file_access::currentProcessId());
  const int fd = file_access::openForWriting(temporary, file_access::Create::Truncate, 0644);
  if (fd < 0) return false;
  const bool ok =
      file_access::writeAll(fd, text.data(), text.size()) && (diskSync ? diskSync(fd) : file_access::syncToDisk(fd));
  file_access::closeFile(fd);
  if (!ok || !file_access::replaceFile(temporary, path)) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
  }
  return true;
}

}  // namespace kad::platform
