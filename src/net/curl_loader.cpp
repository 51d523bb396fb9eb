// libcurl and the thirty-odd libraries it brings (TLS, Kerberos, LDAP, SSH...) are loaded
// on the first request instead of at every start of the program: most commands never touch
// the network, and loading them costs about as much as probing a video. The functions the
// client uses are defined here with libcurl's own names and forward to the library once it
// is open; when it cannot be opened they answer as libcurl does when it cannot start.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

namespace {

constexpr const char* kLibrary = "libcurl.so.4";

struct Curl {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_reset) easy_reset = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_easy_escape) easy_escape = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  decltype(&::curl_free) free = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_cleanup) url_cleanup = nullptr;
  decltype(&::curl_url_set) url_set = nullptr;
  decltype(&::curl_url_get) url_get = nullptr;
  bool ok = false;
};

template <typename F>
bool find(void* library, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(library, name));
  return slot != nullptr;
}

const Curl& curl() {
  static Curl c;
  static std::once_flag once;
  std::call_once(once, [] {
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    c.ok = find(library, "curl_global_init", c.global_init) &&
           find(library, "curl_easy_init", c.easy_init) &&
           find(library, "curl_easy_cleanup", c.easy_cleanup) &&
           find(library, "curl_easy_reset", c.easy_reset) &&
           find(library, "curl_easy_setopt", c.easy_setopt) &&
           find(library, "curl_easy_perform", c.easy_perform) &&
           find(library, "curl_easy_getinfo", c.easy_getinfo) &&
           find(library, "curl_easy_strerror", c.easy_strerror) &&
           find(library, "curl_easy_escape", c.easy_escape) &&
           find(library, "curl_slist_append", c.slist_append) &&
           find(library, "curl_slist_free_all", c.slist_free_all) &&
           find(library, "curl_free", c.free) && find(library, "curl_url", c.url) &&
           find(library, "curl_url_cleanup", c.url_cleanup) &&
           find(library, "curl_url_set", c.url_set) && find(library, "curl_url_get", c.url_get);
    // The library stays open for the life of the process, as a linked one would.
  });
  return c;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  return curl().ok ? curl().global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) { return curl().ok ? curl().easy_init() : nullptr; }

void curl_easy_cleanup(CURL* handle) {
  if (curl().ok) curl().easy_cleanup(handle);
}

void curl_easy_reset(CURL* handle) {
  if (curl().ok) curl().easy_reset(handle);
}

// Every option takes one argument, whose type the option's number range tells.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  if (!curl().ok) return CURLE_FAILED_INIT;
  va_list arguments;
  va_start(arguments, option);
  CURLcode result;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    result = curl().easy_setopt(handle, option, va_arg(arguments, long));
  } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
    result = curl().easy_setopt(handle, option, va_arg(arguments, curl_off_t));
  } else {
    result = curl().easy_setopt(handle, option, va_arg(arguments, void*));
  }
  va_end(arguments);
  return result;
}

CURLcode curl_easy_perform(CURL* handle) {
  return curl().ok ? curl().easy_perform(handle) : CURLE_FAILED_INIT;
}

// Every piece of information is written through one pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
  if (!curl().ok) return CURLE_FAILED_INIT;
  va_list arguments;
  va_start(arguments, info);
  CURLcode result = curl().easy_getinfo(handle, info, va_arg(arguments, void*));
  va_end(arguments);
  return result;
}

const char* curl_easy_strerror(CURLcode code) {
  return curl().ok ? curl().easy_strerror(code) : "the HTTP library could not be loaded";
}

char* curl_easy_escape(CURL* handle, const char* text, int length) {
  return curl().ok ? curl().easy_escape(handle, text, length) : nullptr;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  return curl().ok ? curl().slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  if (curl().ok) curl().slist_free_all(list);
}

void curl_free(void* pointer) {
  if (curl().ok) curl().free(pointer);
}

CURLU* curl_url(void) { return curl().ok ? curl().url() : nullptr; }

void curl_url_cleanup(CURLU* handle) {
  if (curl().ok) curl().url_cleanup(handle);
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart part, const char* content, unsigned int flags) {
  return curl().ok ? curl().url_set(handle, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_get(CURLU* handle, CURLUPart part, char** content, unsigned int flags) {
  return curl().ok ? curl().url_get(handle, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

}  // extern "C"
