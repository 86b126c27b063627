/*
 * Linux side of the environment helpers: setenv overwrites any existing value, unsetenv removes
 * the variable.
 */
#include "support/environment.h"

#include <cstdlib>

namespace kad::test {

void setEnvironment(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }

void unsetEnvironment(const std::string& name) { ::unsetenv(name.c_str()); }

}  // namespace kad::test
