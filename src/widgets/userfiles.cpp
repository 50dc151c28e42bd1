/*
 * Routes the program's file and folder choices through one process-wide FileChooser, and builds
 * default folders and file names for saved output. A function-local static holds the chooser;
 * setFileChooser swaps it and returns the previous one, so a caller can put it back later.
 * chooseSaveFile and chooseFolder call the installed member when it is set, and otherwise open
 * Qt's own dialog. WorkProgress owns a window-modal QProgressDialog; callers report progress
 * through step and stop once it returns false.
 */
#include "widgets/userfiles.h"

#include <QDir>
#include <QFileDialog>
#include <QProgressDialog>
#include <QStandardPaths>

namespace brevant::widgets {

namespace {
// Built on first use and shared by setFileChooser, chooseSaveFile and chooseFolder; both members
// start empty, which means Qt's dialogs.
FileChooser &currentChooser()
{
    static FileChooser chooser;
    return chooser;
}
} // namespace

FileChooser setFileChooser(FileChooser chooser) { return std::exchange(currentChooser(), std::move(chooser)); }

QString chooseSaveFile(QWidget *parent, const QString &caption, const QString &proposed, const QString &filter)
{
    if (currentChooser().saveFile)
        return currentChooser().saveFile(parent, caption, proposed, filter);
    return QFileDialog::getSaveFileName(parent, caption, proposed, filter);
}

QString chooseFolder(QWidget *parent, const QString &caption, const QString &start)
{
    if (currentChooser().folder)
        return currentChooser().folder(parent, caption, start);
    return QFileDialog::getExistingDirectory(parent, caption, start);
}

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when Qt reports no documents location, or reports one that
    // does not exist on disk.
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

QString safeFileName(const QStringList &parts, const QString &extension)
{
    QString name;
    // Blank parts are skipped before joining, so {" a ", "", "b"} gives "a_b", not "a__b".
    for (const QString &part : parts) {
        const QString trimmed = part.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (!name.isEmpty())
            name += u'_';
        name += trimmed;
    }
    for (QChar &c : name)
        if (c.unicode() < 0x20 || c == u'\x7f' || c == u' ' || QStringView(u"/\\<>:\"|?*").contains(c))
            c = u'_';
    // One replace pass is not enough: it turns "..." into "..", because it takes the first pair
    // and leaves the third dot. The loop runs until no pair is left, so "...." goes to "..", then
    // to ".".
    while (name.contains(QLatin1StringView("..")))
        name.replace(QLatin1StringView(".."), QLatin1StringView("."));
    // An empty name, or one left starting with a dot, gets a prefix, so ".x" becomes "lista.x" and
    // nothing of the name is lost.
    if (name.isEmpty() || name.startsWith(u'.'))
        name.prepend(QStringLiteral("lista"));
    return name + extension;
}

WorkProgress::WorkProgress(QWidget *parent, const QString &label, int total)
    : dialog_(std::make_unique<QProgressDialog>(label, QStringLiteral("Anuleaza"), 0, std::max(total, 1), parent))
{
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setMinimumDuration(500);
    // With auto close and auto reset off, reaching the maximum neither hides the dialog nor resets
    // it, so wasCanceled can still be read afterwards.
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setValue(0);
}

WorkProgress::~WorkProgress() = default;

bool WorkProgress::step(int done, const QString &label)
{
    if (!label.isEmpty())
        dialog_->setLabelText(label);
    // A count past the total is clamped and shows as full. On a modal dialog, setValue also
    // processes events, which is how a click on the cancel button gets noticed here.
    dialog_->setValue(std::min(done, dialog_->maximum()));
    return !dialog_->wasCanceled();
}

} // namespace brevant::widgets
