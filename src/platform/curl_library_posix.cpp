#include "platform/curl_library.h"

#include <dlfcn.h>

#include <optional>

namespace kad::platform {

namespace {

template <typename Function>
bool resolve(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

std::optional<CurlLibrary> load() {
  // Kept loaded for the life of the process: transfers may run on any thread at any time.
  void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  CurlLibrary curl{};
  CURLcode (*globalInit)(long) = nullptr;
  if (!resolve(library, "curl_global_init", globalInit) || !resolve(library, "curl_easy_init", curl.easyInit) ||
      !resolve(library, "curl_easy_setopt", curl.easySetopt) ||
      !resolve(library, "curl_easy_perform", curl.easyPerform) ||
      !resolve(library, "curl_easy_getinfo", curl.easyGetinfo) ||
      !resolve(library, "curl_easy_cleanup", curl.easyCleanup) || globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return std::nullopt;
  }
  return curl;
}

}  // namespace

const CurlLibrary* curlLibrary() {
  static const std::optional<CurlLibrary> curl = load();  // a thread-safe first load
  return curl ? &*curl : nullptr;
}

}  // namespace kad::platform
