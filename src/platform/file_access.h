#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>

// Files by descriptor the way each system opens them: the POSIX calls on Linux, the C runtime's
// wide-character calls on Windows, so that a folder of any name opens. Used inside this layer
// only. Calls that fail return -1 or false with errno telling why.
namespace kad::platform::file_access {

enum class Kind { Missing, Regular, Folder, Other };
// What is at the path; -1 (errno set) when the system cannot tell.
int kindOf(const std::filesystem::path& path, Kind& kind);

int openForReading(const std::filesystem::path& path);
// Opens a regular file, not through a link at its last step, and tells its size; -1 for anything
// else.
int openRegularFileForReading(const std::filesystem::path& path, std::uint64_t& size);
// Truncate: an existing file is emptied. New: refused when anything is there, a link included.
enum class Create { Truncate, New };
int openForWriting(const std::filesystem::path& path, Create how, unsigned permissions);
// Opens a file for reading and appending, created when missing: every write lands at the end of
// the file as it is then, in one step, even when another process appends at the same time.
int openForAppending(const std::filesystem::path& path);
// Waits for an exclusive lock on the whole open file, held until the file is closed; every
// process that takes it before it writes gets its turn.
bool lockExclusively(int fd);
// The size of an open file; false (errno set) when the system cannot tell.
bool sizeOf(int fd, std::uint64_t& size);
// Reads up to `size` bytes; 0 at the end; -1 on an error. An interrupted call is retried.
long readSome(int fd, void* buffer, std::size_t size);
// Reads up to `size` bytes at `offset` without moving the file position.
long readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset);
bool writeAll(int fd, const void* data, std::size_t size);
// Brings the file's bytes to the disk.
bool syncToDisk(int fd);
bool setPermissions(int fd, unsigned permissions);
bool closeFile(int fd);

// Renames `from` over `to` in one step, the bytes on the disk before it returns where the
// system allows; a program running from `to` is replaced too.
bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

long currentProcessId();
// True only when no process with this number runs (a process we may not look at runs).
bool processIsGone(long processId);

}  // namespace kad::platform::file_access
