/*
 * Holds two replaceable sinks, one for errors and one for information, each a function-local
 * static that defaults to a message box. guarded() runs a handler while an ActionWaits lives, and
 * turns anything it throws, except Cancelled, into a message through the error sink. Boxes fall
 * back to stderr when there is no QApplication, and showError also falls back to stderr when the
 * sink itself throws.
 */
#include "widgets/errorguard.h"

#include "core/error.h"
#include "core/wait.h"
#include "desktop/desktop.h"
#include "widgets/waitwindow.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <exception>

namespace brevant::widgets {
namespace {

void writeToStderr(const QString &message)
{
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    std::fflush(stderr);
}

void showInBox(QMessageBox::Icon icon, const QString &message)
{
    // A plain QCoreApplication, or none at all, cannot show widgets.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        writeToStderr(message);
        return;
    }
    // The active modal widget is preferred as parent, then the active window; with neither, the
    // box has no parent.
    QWidget *parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    QMessageBox box(icon, desktop::applicationTitle(), message, QMessageBox::Ok, parent);
    // Messages come from the database and the user's own input: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void showInMessageBox(const QString &message) { showInBox(QMessageBox::Critical, message); }
void showInInfoBox(const QString &message) { showInBox(QMessageBox::Information, message); }

ErrorSink &currentSink()
{
    static ErrorSink sink = showInMessageBox;
    return sink;
}

ErrorSink &currentInfoSink()
{
    static ErrorSink sink = showInInfoBox;
    return sink;
}

} // namespace

ErrorSink setErrorSink(ErrorSink sink)
{
    ErrorSink previous = std::move(currentSink());
    // The current sink is never left empty: an empty argument puts the default back.
    currentSink() = sink ? std::move(sink) : ErrorSink(showInMessageBox);
    return previous;
}

void showError(const QString &message)
{
    // The sink is the last stop: if even it fails, the message still reaches stderr.
    try {
        currentSink()(message);
    } catch (...) {
        writeToStderr(message);
    }
}

ErrorSink setInfoSink(ErrorSink sink)
{
    ErrorSink previous = std::move(currentInfoSink());
    currentInfoSink() = sink ? std::move(sink) : ErrorSink(showInInfoBox);
    return previous;
}

// Unlike showError, this lets an exception from the sink reach the caller.
void showInfo(const QString &message) { currentInfoSink()(message); }

bool guarded(const std::function<void()> &handler)
{
    const ActionWaits waits;
    try {
        // An empty handler counts as success.
        if (handler)
            handler();
        return true;
    } catch (const Cancelled &) {
        // The user stopped it himself and nothing was done: nothing to say.
    } catch (const Error &e) {
        showError(e.message());
    } catch (const std::exception &e) {
        showError(QString::fromUtf8(e.what()));
    } catch (...) {
        showError(QStringLiteral("Unknown error"));
    }
    return false;
}

} // namespace brevant::widgets
