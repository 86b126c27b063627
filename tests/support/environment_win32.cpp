#include "support/environment.h"

#include <cstdlib>

#include "platform/wide_text_win32.h"

namespace kad::test {

// The value is UTF-8, as on Linux; the C runtime keeps the wide copy the program reads.
void setEnvironment(const std::string& name, const std::string& value) {
  ::_wputenv_s(platform::wideFromUtf8(name).c_str(), platform::wideFromUtf8(value).c_str());
}

void unsetEnvironment(const std::string& name) { ::_wputenv_s(platform::wideFromUtf8(name).c_str(), L""); }

}  // namespace kad::test
