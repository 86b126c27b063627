#pragma once
#include <curl/curl.h>

namespace kad::platform {

// The libcurl calls the HTTP client makes. On Linux the library is loaded on the first transfer
// instead of at start: libcurl and the twenty-odd libraries it brings (TLS, Kerberos, LDAP, SSH)
// cost every start of the window several milliseconds, and most starts download nothing. On
// Windows it is linked into the program.
struct CurlLibrary {
  CURL* (*easyInit)();
  CURLcode (*easySetopt)(CURL*, CURLoption, ...);
  CURLcode (*easyPerform)(CURL*);
  CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
  void (*easyCleanup)(CURL*);
};

// The library, loaded and set up once for the whole process (any thread may ask first);
// nullptr when it cannot be loaded, and then every transfer fails as one with no handle.
const CurlLibrary* curlLibrary();

}  // namespace kad::platform
