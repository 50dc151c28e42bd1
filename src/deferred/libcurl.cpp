// The libcurl functions of the transports, opened on the first of them.

// The stand-ins below are functions, not the type-checking macros.
#define CURL_DISABLE_TYPECHECK
#include "deferred/deferred.h"

#include <curl/curl.h>

#include <cstdarg>

// clang-format off
BREVANT_DEFERRED(libcurl, CURLcode, curl_global_init, (long flags), (flags))
BREVANT_DEFERRED(libcurl, CURL *, curl_easy_init, (void), ())
BREVANT_DEFERRED(libcurl, CURLcode, curl_easy_perform, (CURL *curl), (curl))
BREVANT_DEFERRED(libcurl, void, curl_easy_cleanup, (CURL *curl), (curl))
BREVANT_DEFERRED(libcurl, const char *, curl_easy_strerror, (CURLcode code), (code))
BREVANT_DEFERRED(libcurl, const struct curl_easyoption *, curl_easy_option_by_id, (CURLoption id), (id))
BREVANT_DEFERRED(libcurl, curl_mime *, curl_mime_init, (CURL *easy), (easy))
BREVANT_DEFERRED(libcurl, void, curl_mime_free, (curl_mime *mime), (mime))
BREVANT_DEFERRED(libcurl, curl_mimepart *, curl_mime_addpart, (curl_mime *mime), (mime))
BREVANT_DEFERRED(libcurl, CURLcode, curl_mime_filename, (curl_mimepart *part, const char *filename), (part, filename))
BREVANT_DEFERRED(libcurl, CURLcode, curl_mime_type, (curl_mimepart *part, const char *mimetype), (part, mimetype))
BREVANT_DEFERRED(libcurl, CURLcode, curl_mime_encoder, (curl_mimepart *part, const char *encoding), (part, encoding))
BREVANT_DEFERRED(libcurl, CURLcode, curl_mime_data, (curl_mimepart *part, const char *data, size_t datasize),
                 (part, data, datasize))
BREVANT_DEFERRED(libcurl, CURLcode, curl_mime_data_cb,
                 (curl_mimepart *part, curl_off_t datasize, curl_read_callback readfunc, curl_seek_callback seekfunc,
                  curl_free_callback freefunc, void *arg),
                 (part, datasize, readfunc, seekfunc, freefunc, arg))
BREVANT_DEFERRED(libcurl, CURLcode, curl_mime_headers,
                 (curl_mimepart *part, struct curl_slist *headers, int take_ownership),
                 (part, headers, take_ownership))
BREVANT_DEFERRED(libcurl, struct curl_slist *, curl_slist_append, (struct curl_slist *list, const char *data),
                 (list, data))
BREVANT_DEFERRED(libcurl, void, curl_slist_free_all, (struct curl_slist *list), (list))
BREVANT_DEFERRED(libcurl, CURLU *, curl_url, (void), ())
BREVANT_DEFERRED(libcurl, void, curl_url_cleanup, (CURLU *handle), (handle))
BREVANT_DEFERRED(libcurl, CURLUcode, curl_url_set, (CURLU *handle, CURLUPart what, const char *part, unsigned int flags),
                 (handle, what, part, flags))
BREVANT_DEFERRED(libcurl, CURLM *, curl_multi_init, (void), ())
BREVANT_DEFERRED(libcurl, CURLMcode, curl_multi_add_handle, (CURLM *multi, CURL *easy), (multi, easy))
BREVANT_DEFERRED(libcurl, CURLMcode, curl_multi_remove_handle, (CURLM *multi, CURL *easy), (multi, easy))
BREVANT_DEFERRED(libcurl, CURLMcode, curl_multi_perform, (CURLM *multi, int *running), (multi, running))
BREVANT_DEFERRED(libcurl, CURLMcode, curl_multi_poll,
                 (CURLM *multi, struct curl_waitfd extra_fds[], unsigned int extra_nfds, int timeout_ms, int *ret),
                 (multi, extra_fds, extra_nfds, timeout_ms, ret))
BREVANT_DEFERRED(libcurl, CURLMsg *, curl_multi_info_read, (CURLM *multi, int *msgs_in_queue), (multi, msgs_in_queue))
BREVANT_DEFERRED(libcurl, CURLMcode, curl_multi_cleanup, (CURLM *multi), (multi))
BREVANT_DEFERRED(libcurl, const char *, curl_multi_strerror, (CURLMcode code), (code))
// clang-format on

// The two variadic calls take one argument after the option: a long, a
// curl_off_t, a data or a function pointer, never a floating-point value, so
// on this platform's ABI it travels as one 64-bit integer word however it is
// read and passed on. va_start after an enumeration, as libcurl's own
// definitions do: its values pass as int, which clang does not assume.
#ifdef __clang__
#pragma clang diagnostic ignored "-Wvarargs"
#endif
extern "C" CURLcode curl_easy_setopt(CURL *curl, CURLoption option, ...)
{
    static const auto real = brevant::deferred::libcurl().function<decltype(&::curl_easy_setopt)>("curl_easy_setopt");
    va_list arguments;
    va_start(arguments, option);
    void *value = va_arg(arguments, void *);
    va_end(arguments);
    return real(curl, option, value);
}

extern "C" CURLcode curl_easy_getinfo(CURL *curl, CURLINFO info, ...)
{
    static const auto real = brevant::deferred::libcurl().function<decltype(&::curl_easy_getinfo)>("curl_easy_getinfo");
    va_list arguments;
    va_start(arguments, info);
    void *out = va_arg(arguments, void *);
    va_end(arguments);
    return real(curl, info, out);
}
