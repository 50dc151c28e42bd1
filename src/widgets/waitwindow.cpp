#include "widgets/waitwindow.h"

#include "core/wait.h"
#include "ui_waitwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QThread>

#include <memory>

namespace brevant::widgets {
namespace {

constexpr qint64 kCursorAfterMs = 200;
constexpr qint64 kWindowAfterMs = 1000;

void askToCancel();

class WaitWindow : public QDialog {
public:
    explicit WaitWindow(QWidget *parent) : QDialog(parent)
    {
        ui.setupUi(this);
        setWindowModality(Qt::ApplicationModal);
        connect(ui.btnCancel, &QPushButton::clicked, this, [] { askToCancel(); });
    }
    Ui::WaitWindow ui;

protected:
    // Escape and the window's close button cancel too; the window stays
    // until the call has stopped.
    void reject() override { askToCancel(); }
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        askToCancel();
    }
};

// What the window thread waits for now; touched on that thread only.
struct State {
    bool waiting = false;
    QString what;
    QElapsedTimer since;
    bool cursor = false;
    std::unique_ptr<WaitWindow> window;
    qint64 secondsShown = -1;
    bool cancelAsked = false;
    bool pumping = false;
    int actions = 0;
};

State &state()
{
    static State s;
    return s;
}

bool onWindowThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return qobject_cast<const QApplication *>(app) && QThread::currentThread() == app->thread();
}

void askToCancel()
{
    State &s = state();
    s.cancelAsked = true;
    if (s.window) {
        s.window->ui.btnCancel->setEnabled(false);
        s.window->ui.lblWhat->setText(QStringLiteral("Se anuleaza: %1").arg(s.what));
    }
}

void showWindow(State &s)
{
    s.window = std::make_unique<WaitWindow>(QApplication::activeWindow());
    s.window->ui.lblWhat->setText(s.what);
    s.window->show();
    // The arrow with the busy sign: the window can be clicked.
    QGuiApplication::changeOverrideCursor(Qt::BusyCursor);
}

void begin(const QString &what) noexcept
{
    if (!onWindowThread())
        return;
    State &s = state();
    try {
        s.what = what;
    } catch (...) {
        // The window says less; the wait goes on.
    }
    s.waiting = true;
    s.secondsShown = -1;
    s.since.start();
}

bool poll() noexcept
{
    if (!onWindowThread())
        return false;
    State &s = state();
    if (!s.waiting || s.pumping)
        return s.cancelAsked;
    try {
        const qint64 elapsed = s.since.elapsed();
        if (elapsed >= kCursorAfterMs && !s.cursor) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            s.cursor = true;
        }
        if (elapsed >= kWindowAfterMs && !s.window)
            showWindow(s);
        if (s.window) {
            if (const qint64 seconds = elapsed / 1000; seconds != s.secondsShown) {
                s.secondsShown = seconds;
                s.window->ui.lblElapsed->setText(QStringLiteral("Timp scurs: %1 s").arg(seconds));
            }
            // Repaints and the window's own input; the other windows are
            // blocked by it. A handler run meanwhile that waits in turn
            // does not pump again.
            s.pumping = true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            s.pumping = false;
        }
    } catch (...) {
        s.pumping = false; // a window that cannot show is no reason to fail the call
    }
    return s.cancelAsked;
}

void end() noexcept
{
    if (!onWindowThread())
        return;
    State &s = state();
    if (!s.waiting)
        return;
    s.waiting = false;
    s.window.reset();
    if (s.cursor) {
        s.cursor = false;
        QGuiApplication::restoreOverrideCursor();
    }
    if (s.actions == 0)
        s.cancelAsked = false;
}

const WaitHooks hooks{begin, poll, end};

} // namespace

void installWaitWindow() { setWaitHooks(&hooks); }

const WaitHooks &waitWindowHooks() { return hooks; }

ActionWaits::ActionWaits() noexcept
{
    if (onWindowThread())
        ++state().actions;
}

ActionWaits::~ActionWaits()
{
    if (!onWindowThread())
        return;
    State &s = state();
    if (--s.actions == 0 && !s.waiting)
        s.cancelAsked = false;
}

} // namespace brevant::widgets
