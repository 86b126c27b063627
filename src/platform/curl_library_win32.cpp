/*
 * Sets up the linked-in libcurl globally once and hands out its easy calls as a table, or nullptr
 * when setup failed.
 */
#include "platform/curl_library.h"

namespace kad::platform {

const CurlLibrary* curlLibrary() {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;  // a thread-safe first call
  static const CurlLibrary curl{curl_easy_init, curl_easy_setopt, curl_easy_perform, curl_easy_getinfo,
                                curl_easy_cleanup};
  return initialised ? &curl : nullptr;
}

}  // namespace kad::platform
