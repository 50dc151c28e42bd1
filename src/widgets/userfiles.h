#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

namespace brevant::widgets {

// How the user picks a file to write or a folder: Qt's dialogs unless
// replaced (tests answer in their stead). An empty answer is a cancel.
struct FileChooser {
    std::function<QString(QWidget *parent, const QString &caption, const QString &proposed, const QString &filter)>
        saveFile;
    std::function<QString(QWidget *parent, const QString &caption, const QString &start)> folder;
};
// Installs `chooser` (empty members: Qt's dialogs) and returns the one before.
FileChooser setFileChooser(FileChooser chooser);
QString chooseSaveFile(QWidget *parent, const QString &caption, const QString &proposed, const QString &filter);
QString chooseFolder(QWidget *parent, const QString &caption, const QString &start);

// The user's documents folder (the home folder when there is none).
QString documentsFolder();
// A plain file name made of `parts` joined by '_': no folder separator and
// no character a file system refuses; spaces become '_'.
QString safeFileName(const QStringList &parts, const QString &extension);

// Long work that the user may stop: a dialog with "Anuleaza" that shows
// only once the work has taken half a second.
class WorkProgress {
public:
    WorkProgress(QWidget *parent, const QString &label, int total);
    ~WorkProgress();
    WorkProgress(const WorkProgress &) = delete;
    WorkProgress &operator=(const WorkProgress &) = delete;
    // Tells how far the work is; false once the user asked to stop.
    bool step(int done, const QString &label = {});

private:
    std::unique_ptr<QProgressDialog> dialog_;
};

} // namespace brevant::widgets
