#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

namespace brevant {

// Writes `bytes` to the file at `path` whole or not at all, replacing what
// is there. A new file gets the permissions the user's umask leaves, a
// replaced one keeps its own. A symbolic link at `path` is replaced like a
// file, never written through: what it points at stays as it was. Returns
// an empty text when the file was written, else why it was not.
inline QString saveWholeFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to the target of a link; the link goes first instead.
    if (QFileInfo(path).isSymLink() && !QFile::remove(path))
        return QStringLiteral("symbolic link cannot be removed");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // A link put back before the file was opened has been followed: give up.
    // Once open, the file replaces whatever stands at `path` itself.
    if (QFileInfo(path).isSymLink()) {
        file.cancelWriting();
        return QStringLiteral("symbolic link in the way");
    }
    if (file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return {};
}

} // namespace brevant
