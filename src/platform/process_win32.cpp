#include "platform/process.h"

#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/utf8_path.h"
#include "platform/wide_text_win32.h"

namespace kad::platform {

namespace {

// One argument as the C runtime of the started program splits its command line: quoted when
// it holds blanks or quotes, backslashes doubled only before a quote.
std::wstring quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

}  // namespace

std::filesystem::path executablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);  // cut short: a longer buffer
  }
}

std::filesystem::path programDirectory() {
  auto directory = executablePath().parent_path();
  if (directory.empty()) directory = std::filesystem::current_path();
  return directory / "";
}

std::filesystem::path findOnSearchPath(const std::string& name) {
  const std::filesystem::path program = pathFromUtf8(name);
  std::wstring found(MAX_PATH, L'\0');
  const DWORD length =
      ::SearchPathW(nullptr, program.c_str(), L".exe", static_cast<DWORD>(found.size()), found.data(), nullptr);
  if (length == 0 || length >= found.size()) return {};
  found.resize(length);
  return found;
}

bool SystemProcesses::start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                            const std::filesystem::path& workingDirectory) {
  std::wstring commandLine = quoted(program.wstring());
  for (const auto& argument : arguments) commandLine += L" " + quoted(wideFromUtf8(argument));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // No shell: the program named is the program started.
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        nullptr, workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup, &started)) {
    return false;
  }
  // The started program may outlive us; nothing waits for it.
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  return true;
}

}  // namespace kad::platform
