#include "reports/curlhandles.h"

#include "core/wait.h"

#include <algorithm>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace brevant::reports::curl::detail {

namespace {

using Clock = std::chrono::steady_clock;
// The longest wait between two questions to the wait scope, and the shortest:
// a transfer that moves steadily does not ask at every turn of its loop.
constexpr std::chrono::milliseconds kSlice{50};
constexpr std::chrono::milliseconds kMinAskInterval{20};

int millisecondsUntil(Clock::time_point due)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, kSlice.count()));
}

// The handle is taken out of the multi handle before that is cleaned up.
struct Added {
    CURLM *multi;
    CURL *handle;
    ~Added() { curl_multi_remove_handle(multi, handle); }
};

} // namespace

Slices::~Slices()
{
    // Nothing of this run is called any more: the connection closed with the multi handle.
    curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, static_cast<curl_xferinfo_callback>(nullptr));
    curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, static_cast<void *>(nullptr));
    curl_easy_setopt(handle_, CURLOPT_SOCKOPTFUNCTION, static_cast<curl_sockopt_callback>(nullptr));
    curl_easy_setopt(handle_, CURLOPT_SOCKOPTDATA, static_cast<void *>(nullptr));
    curl_easy_setopt(handle_, CURLOPT_CLOSESOCKETFUNCTION, static_cast<curl_closesocket_callback>(nullptr));
    curl_easy_setopt(handle_, CURLOPT_CLOSESOCKETDATA, static_cast<void *>(nullptr));
}

CURLMcode Slices::run()
{
    // Its connections, and with them the sockets noted here, close with it, before this returns.
    const Multi multi(curl_multi_init());
    if (!multi)
        return CURLM_OUT_OF_MEMORY;
    if (const CURLMcode rc = curl_multi_add_handle(multi.get(), handle_); rc != CURLM_OK)
        return rc;
    const Added added{multi.get(), handle_};
    for (;;) {
        int running = 0;
        if (const CURLMcode rc = curl_multi_perform(multi.get(), &running); rc != CURLM_OK)
            return rc;
        int queued = 0;
        while (const CURLMsg *message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == handle_) {
                result_ = message->data.result;
                return CURLM_OK;
            }
        }
        if (cancelled_ || (Clock::now() - lastAsked_ >= kMinAskInterval && cancelRequested()))
            return CURLM_OK;
        const int timeoutMs = millisecondsUntil(lastAsked_ + kSlice);
        if (const CURLMcode rc = curl_multi_poll(multi.get(), nullptr, 0, timeoutMs, nullptr); rc != CURLM_OK)
            return rc;
    }
}

bool Slices::cancelRequested() noexcept
{
    lastAsked_ = Clock::now();
    if (!wait_.cancelRequested())
        return false;
    cancelled_ = true;
    // Whatever libcurl still tries on the way out (the final dot, QUIT)
    // fails at once instead of going out and waiting for a reply.
    shutDownSockets();
    return true;
}

void Slices::shutDownSockets() noexcept
{
    for (const curl_socket_t socket : sockets_) {
#ifdef _WIN32
        shutdown(socket, SD_BOTH);
#else
        shutdown(socket, SHUT_RDWR);
#endif
    }
}

int Slices::onProgress(void *self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
    auto *slices = static_cast<Slices *>(self);
    // Between slices the loop asks; this covers libcurl's own waits.
    if (slices->cancelled_ || (Clock::now() - slices->lastAsked_ >= kSlice && slices->cancelRequested()))
        return 1;
    return slices->progress_ ? slices->progress_(slices->progressData_, dltotal, dlnow, ultotal, ulnow) : 0;
}

int Slices::onSocketOpened(void *self, curl_socket_t socket, curlsocktype)
{
    try {
        static_cast<Slices *>(self)->sockets_.push_back(socket);
    } catch (...) {
        return CURL_SOCKOPT_ERROR; // one that could not be shut down is not used
    }
    return CURL_SOCKOPT_OK;
}

int Slices::onSocketClosing(void *self, curl_socket_t socket)
{
    // Forgotten first: the number may come back for another file of the process.
    std::vector<curl_socket_t> &sockets = static_cast<Slices *>(self)->sockets_;
    sockets.erase(std::remove(sockets.begin(), sockets.end(), socket), sockets.end());
#ifdef _WIN32
    return closesocket(socket);
#else
    return close(socket);
#endif
}

} // namespace brevant::reports::curl::detail
