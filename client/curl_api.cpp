#include "client/curl_api.h"

#include <dlfcn.h>

#include <string>

namespace korq::http {
namespace {

struct Loaded {
  CurlApi api{};
  bool ok = false;
  std::string error;
};

template <class Fn>
bool bind(void* lib, const char* name, Fn& fn, std::string& error) {
  void* sym = ::dlsym(lib, name);
  if (!sym) {
    error = std::string("cannot use " KORQ_CURL_SONAME ": no ") + name;
    return false;
  }
  fn = reinterpret_cast<Fn>(sym);
  return true;
}

Loaded load() {
  Loaded l;
  // Never closed: the library stays for the rest of the process, as if linked.
  void* lib = ::dlopen(KORQ_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = ::dlerror();
    l.error = std::string("cannot load " KORQ_CURL_SONAME ": ") + (why ? why : "unknown failure");
    return l;
  }
  CurlApi& a = l.api;
  std::string& e = l.error;
  l.ok = bind(lib, "curl_global_init", a.global_init, e) &&
         bind(lib, "curl_easy_init", a.easy_init, e) &&
         bind(lib, "curl_easy_setopt", a.easy_setopt, e) &&
         bind(lib, "curl_easy_getinfo", a.easy_getinfo, e) &&
         bind(lib, "curl_easy_cleanup", a.easy_cleanup, e) &&
         bind(lib, "curl_easy_strerror", a.easy_strerror, e) &&
         bind(lib, "curl_multi_init", a.multi_init, e) &&
         bind(lib, "curl_multi_add_handle", a.multi_add_handle, e) &&
         bind(lib, "curl_multi_remove_handle", a.multi_remove_handle, e) &&
         bind(lib, "curl_multi_perform", a.multi_perform, e) &&
         bind(lib, "curl_multi_info_read", a.multi_info_read, e) &&
         bind(lib, "curl_multi_poll", a.multi_poll, e) &&
         bind(lib, "curl_multi_cleanup", a.multi_cleanup, e) &&
         bind(lib, "curl_slist_append", a.slist_append, e) &&
         bind(lib, "curl_slist_free_all", a.slist_free_all, e) && bind(lib, "curl_url", a.url, e) &&
         bind(lib, "curl_url_set", a.url_set, e) && bind(lib, "curl_url_get", a.url_get, e) &&
         bind(lib, "curl_url_cleanup", a.url_cleanup, e) &&
         bind(lib, "curl_url_strerror", a.url_strerror, e) && bind(lib, "curl_free", a.free, e);
  if (l.ok && a.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    l.ok = false;
    l.error = "cannot initialise " KORQ_CURL_SONAME;
  }
  return l;
}

}  // namespace

Result<const CurlApi*> curlApi() {
  static const Loaded loaded = load();  // thread-safe: the first caller loads, others wait
  if (!loaded.ok) return fail(loaded.error);
  return &loaded.api;
}

}  // namespace korq::http
