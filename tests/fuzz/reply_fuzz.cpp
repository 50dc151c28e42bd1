// Feeds arbitrary replies to the SOAP reply reader: it may refuse them, but
// must never crash, hang or leak. The first byte chooses the HTTP status
// ('0' 200, '1' 500), so faults sent with 500 are reached too.
#include "reports/soapmessage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int status = (data[0] & 1) ? 500 : 200;
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    static const QString ns = QStringLiteral("http://zulWebReport/");
    try {
        const brevant::reports::SoapReply reply = brevant::reports::readSoapReply(status, body, ns);
        if (reply.hasReturn && !reply.returnNil)
            (void)brevant::reports::decodeBase64Binary(reply.returnText);
    } catch (const brevant::reports::ESoapReplyError &) {
        // A refused reply is a correct outcome.
    }
    return 0;
}
