#pragma once

// What the HTTP and the mail transports share of libcurl: its one-time
// global set-up, owning handles that are released on every path, the calls
// whose failure must stop the exchange, raised as the transport's own
// error, and the run of an exchange in short slices that the user can
// cancel. A security option (the protocols allowed, TLS required, the peer
// and host checks) that libcurl refuses would otherwise leave the exchange
// running without it.

#include "core/error.h"

#include <curl/curl.h>

#include <QString>

#include <chrono>
#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace brevant {
class WaitScope;
}

namespace brevant::reports::curl {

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
struct MultiDeleter {
    void operator()(CURLM *m) const { curl_multi_cleanup(m); }
};

using Easy = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;
using Mime = std::unique_ptr<curl_mime, MimeDeleter>;
using Url = std::unique_ptr<CURLU, UrlDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;

// How a transport speaks of libcurl's failures: the error it raises and its
// words for the failures libcurl has no text for.
//   struct Words {
//       using Failure = ...;             // derived from Error
//       static QString notInitialised();
//       static QString outOfMemory();
//   };
template <typename W>
concept Words = std::derived_from<typename W::Failure, Error> && requires
{
    {
        W::notInitialised()
        } -> std::convertible_to<QString>;
    {
        W::outOfMemory()
        } -> std::convertible_to<QString>;
};

namespace detail {

// Sets libcurl up once per process, whichever transport comes first; out of
// the template, so that the transports share the one set-up.
inline bool initialised()
{
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

// The option as its constant is spelt, for messages.
inline QString optionName(CURLoption option)
{
    const curl_easyoption *known = curl_easy_option_by_id(option);
    return known ? QStringLiteral("CURLOPT_%1").arg(QLatin1StringView(known->name))
                 : QStringLiteral("CURLOPT %1").arg(int(option));
}

inline QString refused(CURLoption option, CURLcode rc)
{
    return QStringLiteral("Legatura nu poate fi pregatita: optiunea %1 a fost refuzata (%2).")
        .arg(optionName(option), QString::fromUtf8(curl_easy_strerror(rc)));
}

enum class Pointer { Text, List, Object };

// Strings, lists and objects share one band of option numbers, so the
// compiler cannot tell them apart; libcurl's own table of options can.
inline bool fits(CURLoption option, Pointer given)
{
    const curl_easyoption *known = curl_easy_option_by_id(option);
    if (!known)
        return false;
    switch (known->type) {
    case CURLOT_STRING: return given == Pointer::Text;
    case CURLOT_SLIST: return given == Pointer::List;
    case CURLOT_OBJECT: // raw bytes (a body, the error buffer) or a handle
    case CURLOT_CBPTR: return given != Pointer::List;
    default: return false;
    }
}

// The callback type of each function option the transports set; an option
// missing here does not compile, rather than pass a function libcurl would
// call with other arguments.
template <CURLoption>
struct Callback;
template <>
struct Callback<CURLOPT_WRITEFUNCTION> {
    using type = curl_write_callback;
};
template <>
struct Callback<CURLOPT_XFERINFOFUNCTION> {
    using type = curl_xferinfo_callback;
};
template <>
struct Callback<CURLOPT_DEBUGFUNCTION> {
    using type = curl_debug_callback;
};
template <>
struct Callback<CURLOPT_SOCKOPTFUNCTION> {
    using type = curl_sockopt_callback;
};
template <>
struct Callback<CURLOPT_CLOSESOCKETFUNCTION> {
    using type = curl_closesocket_callback;
};

// One exchange run through libcurl's multi interface in slices of at most
// 50 ms, the wait asked between them whether the user cancelled. A cancel
// shuts the connection down before the handle leaves: on leaving, libcurl
// would otherwise finish the protocol as if the transfer had ended well (an
// SMTP handle sends the message's final dot and waits for the reply).
class Slices {
public:
    Slices(CURL *handle, WaitScope &wait, curl_xferinfo_callback progress, void *progressData) noexcept
        : handle_(handle), wait_(wait), progress_(progress), progressData_(progressData)
    {
    }
    // The handle's callbacks point here: they are taken back.
    ~Slices();
    Slices(const Slices &) = delete;
    Slices &operator=(const Slices &) = delete;

    // Runs the exchange to its end or to a cancel. A failure of the multi
    // interface is returned, the exchange's own result kept for result().
    CURLMcode run();
    bool cancelled() const noexcept { return cancelled_; }
    CURLcode result() const noexcept { return result_; }

    // libcurl waits inside some steps without handing the thread back (an
    // SMTP reply to the final dot, to QUIT) and calls the progress callback
    // there once a second: the wait is asked there too.
    static int onProgress(void *self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow);
    static int onSocketOpened(void *self, curl_socket_t socket, curlsocktype purpose);
    static int onSocketClosing(void *self, curl_socket_t socket);

private:
    // Asks the wait; a cancel shuts the connection down there and then.
    bool cancelRequested() noexcept;
    void shutDownSockets() noexcept;

    CURL *handle_;
    WaitScope &wait_;
    curl_xferinfo_callback progress_;
    void *progressData_;
    std::vector<curl_socket_t> sockets_; // open, of this exchange
    std::chrono::steady_clock::time_point lastAsked_;
    bool cancelled_ = false;
    CURLcode result_ = CURLE_OK;
};

} // namespace detail

// libcurl's calls for one transport, each raising W::Failure when it fails.
template <Words W>
struct Checked {
    using Failure = typename W::Failure;

    static void initialise()
    {
        if (!detail::initialised())
            throw Failure(W::notInitialised());
    }

    // One option, its value of the kind the option takes: long, curl_off_t,
    // a callback, or a pointer to a string, a list or an object. libcurl
    // reads its variable arguments as the option's kind, so any other type
    // is refused here before it is misread there.
    template <CURLoption Option, typename T>
    static void set(CURL *handle, T value)
    {
        constexpr int band = Option / 10000 * 10000;
        if constexpr (band == CURLOPTTYPE_LONG) {
            static_assert(std::is_same_v<T, long>, "this option takes a long");
            check<Option>(curl_easy_setopt(handle, Option, value));
        } else if constexpr (band == CURLOPTTYPE_OFF_T) {
            static_assert(std::is_same_v<T, curl_off_t>, "this option takes a curl_off_t");
            check<Option>(curl_easy_setopt(handle, Option, value));
        } else if constexpr (band == CURLOPTTYPE_FUNCTIONPOINT) {
            using Type = typename detail::Callback<Option>::type;
            static_assert(std::is_convertible_v<T, Type>, "this callback has another signature");
            check<Option>(curl_easy_setopt(handle, Option, static_cast<Type>(value)));
        } else if constexpr (band == CURLOPTTYPE_OBJECTPOINT) {
            static_assert(std::is_pointer_v<T> && !std::is_function_v<std::remove_pointer_t<T>>,
                          "this option takes a pointer to a string, a list or an object");
            using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
            constexpr detail::Pointer given = std::is_same_v<Pointee, char>         ? detail::Pointer::Text
                                              : std::is_same_v<Pointee, curl_slist> ? detail::Pointer::List
                                                                                    : detail::Pointer::Object;
            if (!detail::fits(Option, given))
                throw Failure(QStringLiteral("Legatura nu poate fi pregatita: optiunea %1 primeste alt fel de valoare.")
                                  .arg(detail::optionName(Option)));
            check<Option>(curl_easy_setopt(handle, Option, value));
        } else {
            static_assert(sizeof(T) == 0, "options of this band are not set by the transports");
        }
    }

    // Runs the exchange of `handle` to its end, asking `wait` at least every
    // 50 ms whether the user cancelled; `progress` is the transport's own
    // progress callback, with `progressData`, called as libcurl calls it.
    // Returns libcurl's result, or nothing when the user cancelled: the
    // connection was then dropped at once, nothing more sent on it.
    static std::optional<CURLcode> perform(CURL *handle, WaitScope &wait, curl_xferinfo_callback progress,
                                           void *progressData)
    {
        detail::Slices slices(handle, wait, progress, progressData);
        set<CURLOPT_NOPROGRESS>(handle, 0L);
        set<CURLOPT_XFERINFOFUNCTION>(handle, detail::Slices::onProgress);
        set<CURLOPT_XFERINFODATA>(handle, &slices);
        set<CURLOPT_SOCKOPTFUNCTION>(handle, detail::Slices::onSocketOpened);
        set<CURLOPT_SOCKOPTDATA>(handle, &slices);
        set<CURLOPT_CLOSESOCKETFUNCTION>(handle, detail::Slices::onSocketClosing);
        set<CURLOPT_CLOSESOCKETDATA>(handle, &slices);
        const CURLMcode rc = slices.run();
        if (rc != CURLM_OK)
            throw Failure(QString::fromUtf8(curl_multi_strerror(rc)));
        if (slices.cancelled())
            return std::nullopt;
        return slices.result();
    }

    // Adds a line to the list; the first line makes it.
    static void append(List &list, const char *line)
    {
        curl_slist *grown = curl_slist_append(list.get(), line);
        if (!grown)
            throw Failure(W::outOfMemory());
        if (!list)
            list.reset(grown);
    }

private:
    template <CURLoption Option>
    static void check(CURLcode rc)
    {
        if (rc != CURLE_OK)
            throw Failure(detail::refused(Option, rc));
    }
};

} // namespace brevant::reports::curl
