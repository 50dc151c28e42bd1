/*
 * Starts the helper processes that the test servers rely on. openssl writes a one-day self-signed
 * certificate and its key. A Python script prints its port as its first line of output. A
 * LoopbackServer owns its QProcess and kills it on destruction, or when the constructor fails, so
 * the script does not outlive the object that started it.
 */
#include "support/loopback_server.h"

#include <QProcess>
#include <stdexcept>

namespace brevant::test {

void makeLoopbackCertificate(const QString &certificate, const QString &key)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
             QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate, QStringLiteral("-days"),
             QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // Merged channels make the thrown text carry openssl's own diagnostics; a 60 s timeout, a
    // crash or a non-zero exit all throw.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("openssl failed: " + p.readAll().toStdString());
}

LoopbackServer::LoopbackServer(const QStringList &scriptAndArgs, int startSeconds, const char *failure)
    : process_(std::make_unique<QProcess>())
{
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start(QStringLiteral("/usr/bin/python3"), scriptAndArgs);
    // Stderr is forwarded, so only the script's stdout is read here; toInt gives 0 for a
    // non-numeric line, e.g. "8123\n" gives 8123 and "ready" gives 0, which the check below treats
    // as a failed start.
    if (process_->waitForStarted(10000) && process_->waitForReadyRead(startSeconds * 1000))
        port_ = process_->readLine().trimmed().toInt();
    if (port_ <= 0) {
        // No destructor runs after a throwing constructor: end the process here.
        process_->kill();
        process_->waitForFinished(10000);
        throw std::runtime_error(std::string(failure) + " (" + process_->errorString().toStdString() + ")");
    }
}

LoopbackServer::~LoopbackServer()
{
    // The process is killed without a gentler stop; waiting afterwards lets the QProcess be
    // destroyed with no child still running.
    process_->kill();
    process_->waitForFinished(10000);
}

} // namespace brevant::test
