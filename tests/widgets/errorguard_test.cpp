/*
 * Tests widgets::guarded, the replaceable error sink and connectHandler. guarded runs a handler,
 * passes the message of anything it throws to the current sink and returns false; it returns true
 * when nothing is thrown. setErrorSink returns the sink it replaced, and an empty sink brings up
 * the critical message box. Most tests compare the messages list of an ErrorRecorder with what
 * should have been shown.
 */
#include "uitest.h"

#include "core/error.h"
#include "data/errors.h"
#include "desktop/desktop.h"
#include "widgets/errorguard.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace brevant;
using brevant::test::ErrorRecorder;

namespace {

TEST(ErrorGuard, ShowsTheMessageOfEachKindOfError)
{
    struct Case {
        const char *name;
        std::function<void()> handler;
        QString shown;
    };
    // Covers each catch path: an Error or a subclass gives its own text, a std::exception's what()
    // is read as UTF-8 so "ș" and "✓" survive, and anything else, here the int 42, gives "Unknown
    // error".
    const Case cases[] = {
        {"Error", [] { throw Error(QStringLiteral("Login esuat")); }, QStringLiteral("Login esuat")},
        {"derived Error", [] { throw data::DatasetError(QStringLiteral("Câmpul „obs” e prea lung")); },
         QStringLiteral("Câmpul „obs” e prea lung")},
        {"std::exception, UTF-8", [] { throw std::runtime_error("Conexiune eșuată ✓"); },
         QStringLiteral("Conexiune eșuată ✓")},
        {"anything else", [] { throw 42; }, QStringLiteral("Unknown error")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder for each case, so its list holds only that case's message.
        ErrorRecorder errors;
        EXPECT_FALSE(widgets::guarded(c.handler));
        EXPECT_EQ(errors.messages, QStringList{c.shown});
    }

    ErrorRecorder errors;
    bool ran = false;
    EXPECT_TRUE(widgets::guarded([&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(errors.messages.isEmpty());
}

TEST(ErrorGuard, SinkCanBeReplacedAndPutBack)
{
    QStringList first, second;
    // The first call returns the sink in place before the test, and the second returns the first
    // lambda. That is why "doi", sent through previous, lands in first. The original is put back
    // so later tests see it.
    widgets::ErrorSink original = widgets::setErrorSink([&](const QString &m) { first << m; });
    widgets::ErrorSink previous = widgets::setErrorSink([&](const QString &m) { second << m; });
    widgets::showError(QStringLiteral("unu"));
    previous(QStringLiteral("doi"));
    widgets::setErrorSink(original);
    EXPECT_EQ(first, QStringList{QStringLiteral("doi")});
    EXPECT_EQ(second, QStringList{QStringLiteral("unu")});
}

TEST(ErrorGuard, DefaultSinkShowsCriticalMessageBoxWithPlainText)
{
    QString title, text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool seen = false;
    // A zero timer fires inside the modal box's event loop, because showError blocks while the box
    // is open. Closing the box with Ok lets showError return.
    QTimer::singleShot(0, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            seen = true;
            title = box->windowTitle();
            text = box->text();
            format = box->textFormat();
            icon = box->icon();
            box->done(QMessageBox::Ok);
        }
    });
    // An empty sink selects the default message box.
    widgets::ErrorSink previous = widgets::setErrorSink({});
    widgets::showError(QStringLiteral("<b>Comanda</b> nu există"));
    widgets::setErrorSink(previous);

    ASSERT_TRUE(seen);
    EXPECT_EQ(title, desktop::applicationTitle());
    EXPECT_EQ(text, QStringLiteral("<b>Comanda</b> nu există"));
    // Plain text, so the "<b>" markup is shown as typed and not rendered.
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(icon, QMessageBox::Critical);
}

class Handlers : public QObject {
public:
    int calls = 0;
    void ButtonClick()
    {
        ++calls;
        throw Error(QStringLiteral("din handler"));
    }
};

// The guard sits between Qt and the handler: the error never enters Qt's
// frames, so the click that raised it completes and the next one works.
TEST(ErrorGuard, AConnectedHandlerShowsItsErrorAndTheWindowCarriesOn)
{
    ErrorRecorder errors;
    Handlers handlers;
    QPushButton button(QStringLiteral("Comenzi"));
    // Each click runs ButtonClick, which throws. The guard catches the error before it reaches Qt,
    // so the button is released and works again.
    widgets::connectHandler(&button, &QPushButton::clicked, &handlers, &Handlers::ButtonClick);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_FALSE(button.isDown()) << "the press was released";
    QTest::mouseClick(&button, Qt::LeftButton);
    // Space on a focused button emits clicked too, which gives the third call.
    QTest::keyClick(&button, Qt::Key_Space);
    EXPECT_EQ(handlers.calls, 3);
    EXPECT_EQ(errors.messages, QStringList(3, QStringLiteral("din handler")));
}

} // namespace
