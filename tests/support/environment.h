#pragma once
#include <string>

namespace kad::test {

// Sets or removes one of this process's environment variables, the value in UTF-8 (setenv on
// Linux, _wputenv_s on Windows, where an empty value removes it).
void setEnvironment(const std::string& name, const std::string& value);
void unsetEnvironment(const std::string& name);

}  // namespace kad::test
