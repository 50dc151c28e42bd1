// The HTTP(S) transport of the SOAP client, on libcurl.
#include "reports/soapclient.h"

#include "core/wait.h"

#include "reports/curlhandles.h"

#include <chrono>
#include <memory>
#include <optional>

namespace brevant::reports {
namespace {

using Clock = std::chrono::steady_clock;

struct HttpWords {
    using Failure = ETransportError;
    static QString notInitialised() { return QStringLiteral("The HTTP library could not be initialised."); }
    static QString outOfMemory() { return QStringLiteral("Out of memory"); }
};
using Curl = curl::Checked<HttpWords>;

// A count with its noun as Romanian says it: "1 minut", "5 minute",
// "20 de minute", "101 minute".
QString counted(qint64 n, const char *one, const char *many)
{
    if (n == 1)
        return QStringLiteral("1 %1").arg(QLatin1StringView(one));
    const qint64 lastTwo = n % 100;
    const bool de = n != 0 && (lastTwo == 0 || lastTwo >= 20);
    return QStringLiteral("%1 %2%3").arg(n).arg(de ? QStringLiteral("de ") : QString(), QLatin1StringView(many));
}

QString durationText(int ms)
{
    if (ms % 60000 == 0)
        return counted(ms / 60000, "minut", "minute");
    if (ms % 1000 == 0)
        return counted(ms / 1000, "secunda", "secunde");
    return counted(ms, "milisecunda", "milisecunde");
}

QString sizeText(qint64 bytes)
{
    constexpr qint64 mib = 1024 * 1024;
    if (bytes % mib == 0)
        return QStringLiteral("%1 MiB").arg(bytes / mib);
    return counted(bytes, "octet", "octeti");
}

QString tooLargeText(qint64 limit)
{
    return QStringLiteral("Raspunsul serviciului de rapoarte depaseste %1 si a fost refuzat.").arg(sizeText(limit));
}

// libcurl bounds the connection itself; sending and waiting for the reply
// are bounded here, each by the time that may pass without progress, and
// the whole call by its own limit.
struct Exchange {
    const THTTPRIO *rio = nullptr;
    CURL *curl = nullptr;
    QByteArray reply;
    QString timeout; // set when the exchange was ended for a time-out
    bool tooLarge = false;

    Clock::time_point begun;
    bool started = false;
    curl_off_t lastUp = -1;
    curl_off_t lastDown = -1;
    Clock::time_point lastProgress;
};

size_t onData(char *data, size_t size, size_t count, void *userdata)
{
    auto *exchange = static_cast<Exchange *>(userdata);
    const size_t n = size * count;
    if (qint64(n) > exchange->rio->maxReplyBytes - exchange->reply.size()) {
        exchange->tooLarge = true;
        return 0; // libcurl ends the exchange with a write error
    }
    try {
        exchange->reply.append(data, qsizetype(n));
    } catch (...) {
        return 0; // out of memory: libcurl ends the exchange with a write error
    }
    return n;
}

int onProgress(void *userdata, curl_off_t, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
    auto *exchange = static_cast<Exchange *>(userdata);
    const Clock::time_point now = Clock::now();
    const int callLimitMs = exchange->rio->callTimeoutMs;
    if (now - exchange->begun >= std::chrono::milliseconds(callLimitMs)) {
        try {
            exchange->timeout = QStringLiteral("Serviciul de rapoarte nu a raspuns complet in %1; apelul a fost oprit.")
                                    .arg(durationText(callLimitMs));
        } catch (...) {
        }
        return 1;
    }
    if (!exchange->started) {
        // Connection (and TLS handshake) complete: sending begins.
        curl_off_t pretransfer = 0;
        if (curl_easy_getinfo(exchange->curl, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) != CURLE_OK
            || pretransfer <= 0)
            return 0;
        exchange->started = true;
        exchange->lastProgress = now;
    }
    if (ulnow != exchange->lastUp || dlnow != exchange->lastDown) {
        exchange->lastUp = ulnow;
        exchange->lastDown = dlnow;
        exchange->lastProgress = now;
        return 0;
    }
    const bool sending = ulnow < ultotal;
    const int limitMs = sending ? exchange->rio->sendTimeoutMs : exchange->rio->receiveTimeoutMs;
    const auto idleMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - exchange->lastProgress).count();
    if (idleMs < limitMs)
        return 0;
    try {
        exchange->timeout = sending
                                ? QStringLiteral("Sending the request timed out after %1 milliseconds").arg(limitMs)
                                : QStringLiteral("Waiting for the reply timed out after %1 milliseconds").arg(limitMs);
    } catch (...) {
        // Nothing may unwind through libcurl; the exchange ends all the same.
    }
    return 1;
}

} // namespace

SoapReply THTTPRIO::invoke(const QByteArray &request, const QString &faultNamespace, const QString &waitText) const
{
    Curl::initialise();
    curl::Easy handle(curl_easy_init());
    if (!handle)
        throw ETransportError(QStringLiteral("The HTTP library could not start a request."));

    Exchange exchange;
    exchange.rio = this;
    exchange.curl = handle.get();
    char errorText[CURL_ERROR_SIZE] = {};

    curl::List headers;
    Curl::append(headers, "Content-Type: text/xml; charset=utf-8");
    if (!invokeOptions.testFlag(NoSOAPActionHeader))
        // libcurl sends "Name;" as a header with an empty value.
        Curl::append(headers, invokeOptions.testFlag(UnquotedSOAPAction) ? "SOAPAction;" : "SOAPAction: \"\"");
    Curl::append(headers, "Accept: */*");
    Curl::append(headers, "Expect:"); // no "100-continue" round trip before the body

    const QByteArray address = url.toUtf8();
    CURL *c = handle.get();
    Curl::set<CURLOPT_URL>(c, address.constData());
    Curl::set<CURLOPT_PROTOCOLS_STR>(c, "http,https");
    Curl::set<CURLOPT_NOSIGNAL>(c, 1L);
    Curl::set<CURLOPT_POST>(c, 1L);
    Curl::set<CURLOPT_POSTFIELDS>(c, request.constData());
    Curl::set<CURLOPT_POSTFIELDSIZE_LARGE>(c, curl_off_t(request.size()));
    Curl::set<CURLOPT_HTTPHEADER>(c, headers.get());
    Curl::set<CURLOPT_ERRORBUFFER>(c, errorText);
    Curl::set<CURLOPT_WRITEFUNCTION>(c, onData);
    Curl::set<CURLOPT_WRITEDATA>(c, &exchange);
    Curl::set<CURLOPT_CONNECTTIMEOUT_MS>(c, long(connectTimeoutMs));
    // An announced length above the limit is refused before the body comes.
    Curl::set<CURLOPT_MAXFILESIZE_LARGE>(c, curl_off_t(maxReplyBytes));
    const long verify = invokeOptions.testFlag(IgnoreInvalidCerts) ? 0L : 1L;
    Curl::set<CURLOPT_SSL_VERIFYPEER>(c, verify);
    Curl::set<CURLOPT_SSL_VERIFYHOST>(c, verify * 2);
#ifdef _WIN32
    // OpenSSL brings no certificate authorities on Windows: verify against the system's store.
    Curl::set<CURLOPT_SSL_OPTIONS>(c, long(CURLSSLOPT_NATIVE_CA));
#endif

    WaitScope wait(waitText.isEmpty() ? QStringLiteral("Se asteapta serviciul de rapoarte") : waitText);
    exchange.begun = Clock::now();
    const std::optional<CURLcode> done = Curl::perform(c, wait, onProgress, &exchange);
    if (!done)
        throw Cancelled(); // the request may have reached the service; it only renders, nothing is kept
    const CURLcode rc = *done;
    if (rc != CURLE_OK) {
        if (exchange.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
            throw ETransportError(tooLargeText(maxReplyBytes));
        QString text = !exchange.timeout.isEmpty() ? exchange.timeout
                       : errorText[0]              ? QString::fromUtf8(errorText)
                                                   : QString::fromUtf8(curl_easy_strerror(rc));
        throw ETransportError(text);
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    return readSoapReply(int(status), exchange.reply, faultNamespace);
}

} // namespace brevant::reports
