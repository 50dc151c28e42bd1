#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QProcess;

namespace brevant::test {

// Writes a throwaway self-signed certificate for 127.0.0.1 and its key, for a
// test server that only the test trusts. Throws when openssl fails.
void makeLoopbackCertificate(const QString &certificate, const QString &key);

// A test server on loopback, a script run by Debian's /usr/bin/python3 that
// prints the port it listens on as its first line. Started by the
// constructor (which throws with `failure` when no port comes within
// `startSeconds`), killed by the destructor: only the process it started.
class LoopbackServer {
public:
    LoopbackServer(const QStringList &scriptAndArgs, int startSeconds, const char *failure);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    int port() const { return port_; }

private:
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
};

} // namespace brevant::test
