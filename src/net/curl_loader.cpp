// libcurl and the thirty-odd libraries it brings (TLS, Kerberos, LDAP, SSH...) are loaded
// on the first request instead of at every start of the program: most commands never touch
// the network, and loading them is a noticeable part of a short command's time. The functions the
// client uses are defined here with libcurl's own names and forward to the library once it
// is open; when it cannot be opened they answer as libcurl does when it cannot start.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>

#include "lib/lazy_library.hpp"

namespace {

struct Curl {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_reset) easy_reset;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_easy_escape) easy_escape;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_free) free;
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
};

const tovu::LazyLibrary<Curl> library("libcurl.so.4", [](Curl& c, auto find) {
  return find(c.global_init, "curl_global_init") && find(c.easy_init, "curl_easy_init") &&
         find(c.easy_cleanup, "curl_easy_cleanup") && find(c.easy_reset, "curl_easy_reset") &&
         find(c.easy_setopt, "curl_easy_setopt") && find(c.easy_perform, "curl_easy_perform") &&
         find(c.easy_getinfo, "curl_easy_getinfo") && find(c.easy_strerror, "curl_easy_strerror") &&
         find(c.easy_escape, "curl_easy_escape") && find(c.slist_append, "curl_slist_append") &&
         find(c.slist_free_all, "curl_slist_free_all") && find(c.free, "curl_free") &&
         find(c.url, "curl_url") && find(c.url_cleanup, "curl_url_cleanup") &&
         find(c.url_set, "curl_url_set") && find(c.url_get, "curl_url_get");
});

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  const Curl* c = library.get();
  return c ? c->global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) {
  const Curl* c = library.get();
  return c ? c->easy_init() : nullptr;
}

void curl_easy_cleanup(CURL* handle) {
  if (const Curl* c = library.get()) c->easy_cleanup(handle);
}

void curl_easy_reset(CURL* handle) {
  if (const Curl* c = library.get()) c->easy_reset(handle);
}

// Every option takes one argument, whose type the option's number range tells.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  const Curl* c = library.get();
  if (!c) return CURLE_FAILED_INIT;
  va_list arguments;
  va_start(arguments, option);
  CURLcode result;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    result = c->easy_setopt(handle, option, va_arg(arguments, long));
  } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
    result = c->easy_setopt(handle, option, va_arg(arguments, curl_off_t));
  } else {
    result = c->easy_setopt(handle, option, va_arg(arguments, void*));
  }
  va_end(arguments);
  return result;
}

CURLcode curl_easy_perform(CURL* handle) {
  const Curl* c = library.get();
  return c ? c->easy_perform(handle) : CURLE_FAILED_INIT;
}

// Every piece of information is written through one pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
  const Curl* c = library.get();
  if (!c) return CURLE_FAILED_INIT;
  va_list arguments;
  va_start(arguments, info);
  CURLcode result = c->easy_getinfo(handle, info, va_arg(arguments, void*));
  va_end(arguments);
  return result;
}

const char* curl_easy_strerror(CURLcode code) {
  const Curl* c = library.get();
  return c ? c->easy_strerror(code) : "the HTTP library could not be loaded";
}

char* curl_easy_escape(CURL* handle, const char* text, int length) {
  const Curl* c = library.get();
  return c ? c->easy_escape(handle, text, length) : nullptr;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  const Curl* c = library.get();
  return c ? c->slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  if (const Curl* c = library.get()) c->slist_free_all(list);
}

void curl_free(void* pointer) {
  if (const Curl* c = library.get()) c->free(pointer);
}

CURLU* curl_url(void) {
  const Curl* c = library.get();
  return c ? c->url() : nullptr;
}

void curl_url_cleanup(CURLU* handle) {
  if (const Curl* c = library.get()) c->url_cleanup(handle);
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart part, const char* content, unsigned int flags) {
  const Curl* c = library.get();
  return c ? c->url_set(handle, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_get(CURLU* handle, CURLUPart part, char** content, unsigned int flags) {
  const Curl* c = library.get();
  return c ? c->url_get(handle, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

}  // extern "C"
