/*
 * Tests widgets::Form and widgets::ModalForm. showForm calls onShow only when the window goes from
 * hidden to shown, and an error thrown there goes to the error sink while the window stays up.
 * showModal runs the dialog until it ends, then passes the result to a callback after the dialog
 * has closed; an error thrown by the callback is also shown.
 */
#include "uitest.h"

#include "core/error.h"
#include "widgets/forms.h"

#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace brevant;
using brevant::test::ErrorRecorder;

namespace {

// Counts onShow calls and, when fail is set, throws from onShow.
class CountingForm : public widgets::Form {
public:
    using widgets::Form::Form;
    int shows = 0;
    bool fail = false;

protected:
    void onShow() override
    {
        ++shows;
        if (fail)
            throw Error(QStringLiteral("nu se poate citi"));
    }
};

TEST(Form, ShowFormRunsFormShowOnlyWhenTheWindowWasHidden)
{
    QWidget menu;
    // A child of menu that is still a window of its own. The QPointer turns null if the form is
    // deleted, which the test checks after closing it.
    QPointer<CountingForm> form = new CountingForm(&menu);
    EXPECT_TRUE(form->isWindow());
    EXPECT_FALSE(form->isVisible());

    form->showForm();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->shows, 1);

    form->showForm(); // already open: only brought to the front
    form->showForm();
    EXPECT_EQ(form->shows, 1);

    EXPECT_TRUE(form->close());
    // Lets any deferred deletion run before the QPointer is checked.
    QCoreApplication::processEvents();
    ASSERT_FALSE(form.isNull()); // closing only hides
    EXPECT_FALSE(form->isVisible());

    form->showForm();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->shows, 2);
}

TEST(Form, ErrorInFormShowIsShownAndTheWindowStaysOpen)
{
    ErrorRecorder errors;
    CountingForm form;
    form.fail = true;
    form.showForm();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(errors.messages, QStringList{QStringLiteral("nu se poate citi")});
}

class Dialog : public widgets::ModalForm {
public:
    using widgets::ModalForm::ModalForm;
    int shows = 0;

protected:
    void onShow() override { ++shows; }
};

TEST(ModalForm, ReportsHowTheDialogEndedToTheCallbackAfterItClosed)
{
    struct Case {
        const char *name;
        std::function<void(QDialog *)> end;
        int result;
    };
    const Case cases[] = {
        {"done(mrOk)", [](QDialog *d) { d->done(widgets::mrOk); }, widgets::mrOk},
        {"accept()", [](QDialog *d) { d->accept(); }, widgets::mrOk},
        {"done(mrCancel)", [](QDialog *d) { d->done(widgets::mrCancel); }, widgets::mrCancel},
        {"reject()", [](QDialog *d) { d->reject(); }, widgets::mrCancel},
        {"close button", [](QDialog *d) { d->close(); }, widgets::mrCancel},
        {"Escape", [](QDialog *d) { QTest::keyClick(d, Qt::Key_Escape); }, widgets::mrCancel},
    };
    QWidget menu;
    QPointer<Dialog> dialog = new Dialog(&menu);
    int shows = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool ranInside = false;
        // A zero timer with the dialog as context fires inside showModal's loop while the dialog
        // is visible, and then ends the dialog the way the case says.
        QTimer::singleShot(0, dialog, [&] {
            ranInside = dialog->isVisible();
            c.end(dialog);
        });
        std::vector<int> results;
        bool visibleInCallback = true;
        // The callback runs once the dialog has been hidden, so it sees the dialog not visible.
        dialog->showModal([&](int result) {
            results.push_back(result);
            visibleInCallback = dialog->isVisible();
        });
        EXPECT_TRUE(ranInside);
        EXPECT_EQ(results, std::vector<int>{c.result});
        EXPECT_FALSE(visibleInCallback);
        // The same dialog is reused for all six cases, so the count goes up by one each time;
        // after the third case it is 3.
        EXPECT_EQ(dialog->shows, ++shows); // onShow runs on every showing
        ASSERT_FALSE(dialog.isNull());
    }
}

TEST(ModalForm, ErrorInTheCallbackIsShown)
{
    ErrorRecorder errors;
    Dialog dialog;
    QTimer::singleShot(0, &dialog, [&] { dialog.done(widgets::mrOk); });
    // The callback's error reaches the sink, and showModal still returns normally.
    dialog.showModal([](int) { throw Error(QStringLiteral("in tabela partener nu exista codCCI=\"RO1\"")); });
    EXPECT_EQ(errors.messages, QStringList{QStringLiteral("in tabela partener nu exista codCCI=\"RO1\"")});
}

} // namespace
