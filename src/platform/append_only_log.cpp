#include "platform/append_only_log.h"

#include <deque>
#include <fstream>
#include <iterator>

#include "platform/exclusive_lock.h"
#include "platform/file_access.h"

namespace kad::platform {

namespace {

// The lines of a file that ended: a last line without its end is a write cut short.
void addWholeLines(const std::filesystem::path& path, std::deque<std::string>& lines, std::size_t keep) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    if (end > start) {
      lines.emplace_back(text, start, end - start);
      if (lines.size() > keep) lines.pop_front();
    }
    start = end + 1;
  }
}

}  // namespace

AppendOnlyLog::AppendOnlyLog(std::filesystem::path file, std::filesystem::path rolledOver, std::uint64_t limitBytes)
    : file_(std::move(file)), rolledOver_(std::move(rolledOver)), limitBytes_(limitBytes) {
  lockFile_ = file_;
  lockFile_ += ".lock";
}

void AppendOnlyLog::rollOverIfFull(std::uint64_t adding) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file_, error);
  if (error || size == 0 || size + adding <= limitBytes_) return;
  // One process rolls over at a time; one that finds the lock taken appends to the file as it
  // is and leaves the roll-over to the next line. Under the lock the size is read again: another
  // process may have rolled over since.
  const int lockFd = file_access::openForAppending(lockFile_);
  if (lockFd < 0) return;
  file_access::closeFile(lockFd);
  const auto lock = ExclusiveLock::tryTake(lockFile_);
  if (!lock) return;
  const auto sizeNow = std::filesystem::file_size(file_, error);
  if (error || sizeNow + adding <= limitBytes_) return;
  file_access::replaceFile(file_, rolledOver_);
}

bool AppendOnlyLog::append(std::string_view line) {
  rollOverIfFull(line.size() + 1);
  const int fd = file_access::openForAppending(file_);
  if (fd < 0) return false;
  // Appenders take turns, so that the end seen here is a whole line or a line cut short by a
  // power cut, never another process's line half written; a cut line is ended first, so that
  // this line stands on its own.
  if (!file_access::lockExclusively(fd)) {
    file_access::closeFile(fd);
    return false;
  }
  std::uint64_t size = 0;
  char last = '\n';
  if (file_access::sizeOf(fd, size) && size > 0 && file_access::readAt(fd, &last, 1, size - 1) != 1) last = '\n';
  std::string record;
  record.reserve(line.size() + 2);
  if (last != '\n') record += '\n';
  record.append(line);
  record += '\n';
  const bool ok = file_access::writeAll(fd, record.data(), record.size()) && file_access::syncToDisk(fd);
  return file_access::closeFile(fd) && ok;
}

std::vector<std::string> AppendOnlyLog::lastLines(std::size_t count) const {
  std::deque<std::string> lines;
  if (count == 0) return {};
  addWholeLines(rolledOver_, lines, count);
  addWholeLines(file_, lines, count);
  return {lines.begin(), lines.end()};
}

}  // namespace kad::platform
