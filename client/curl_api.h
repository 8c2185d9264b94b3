#pragma once
// libcurl, loaded when the first network exchange needs it: korq is not linked to it, so
// what never goes on the network (-version, -h, -init) pays neither for loading libcurl with
// its TLS and authentication libraries nor for initialising them.
#include <curl/curl.h>

#include "util/result.h"

namespace korq::http {

// The libcurl functions korq uses, with their own signatures.
struct CurlApi {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_strerror) url_strerror;
  decltype(&::curl_free) free;
};

// The library, loaded and globally initialised by the first call (from any thread; the
// others wait for it). Fails with the reason when it cannot be loaded.
Result<const CurlApi*> curlApi();

}  // namespace korq::http
