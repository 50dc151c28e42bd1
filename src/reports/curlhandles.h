#pragma once

// What the HTTP and the mail transports share of libcurl: its one-time
// global set-up and owning handles that are released on every path.

#include <curl/curl.h>

#include <memory>

namespace brevant::reports::curl {

// Sets libcurl up once per process; false when that failed (each transport
// says so in its own words).
inline bool initialised()
{
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

struct EasyDeleter {
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
    void operator()(curl_mime *m) const { curl_mime_free(m); }
};
struct UrlDeleter {
    void operator()(CURLU *u) const { curl_url_cleanup(u); }
};

using Easy = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;
using Mime = std::unique_ptr<curl_mime, MimeDeleter>;
using Url = std::unique_ptr<CURLU, UrlDeleter>;

} // namespace brevant::reports::curl
