// Account administration and the password change, driven by key, mouse and
// focus events on the offscreen platform, against the real central database.
#include "account/u_wAdministrareCont.h"
#include "account/u_wSchimbaParolaU.h"
#include "session/u_mLoginB2B.h"
#include "support/session_fixture.h"
#include "support/typing.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace brevant;
using test::execSql;
using test::queryValue;

namespace {

// The only message the password window is expected to raise when the two entries differ.
const QString kNoMatch = QStringLiteral("Parolele nu corespund");

// Each test starts with its own user row, a login module and both account windows, all bound to
// the fixture's connection. The fixture's errors list collects every message the windows raise,
// and the tests compare it with the exact texts they expect.
class AccountTest : public test::SessionFixture {
protected:
    // A user of its own, so that the seed users others log in with stay as they are.
    static inline const QString kEmail = QStringLiteral("ioana.ștefănescu@client-unu.ro");

    void SetUp() override
    {
        // The fixture comes up first, so that con and errors exist before the row is stored and
        // the windows are built.
        SessionFixture::SetUp();
        storeUser();
        // The address is set before the windows are built; the windows then find the user's row by
        // it.
        con->glB2B_userEmailAdr = kEmail; // as the login leaves it
        login = std::make_unique<TmLoginB2B>(*con);
        passwordWindow = std::make_unique<TwSchimbaParolaU>(*con);
        // The account window gets the password window, and its Button2 opens it, so both are built
        // once and shared.
        adminWindow = std::make_unique<TwAdministrareCont>(*con, *passwordWindow);
        admin = adminWindow.get();
        password = passwordWindow.get();
    }
    void TearDown() override
    {
        // The windows go before cleanUp, in reverse order of creation: the account window refers
        // to the password window, so it must not outlive it.
        adminWindow.reset();
        passwordWindow.reset();
        login.reset();
        cleanUp();
        SessionFixture::TearDown();
    }
    static void storeUser()
    {
        // cleanUp runs first, so calling storeUser again, as the concurrent-save cases do,
        // replaces the row instead of adding a second one, and puts the password back to
        // 'Vechi#1'.
        cleanUp();
        execSql(QStringLiteral("zul_mob"),
                QStringLiteral("insert into u (email_adr, p, first_name, last_name, mob_phone) "
                               "values ('%1', 'Vechi#1', 'Ioana', 'Ștefănescu', '0722111222')")
                    .arg(kEmail));
    }
    static void cleanUp()
    {
        // The check constraint added by the refused-save test is dropped here too, with "if
        // exists", so this also runs after tests that never added it.
        execSql(QStringLiteral("zul_mob"),
                QStringLiteral(
                    "alter table u drop constraint if exists u_test_refuzat; delete from u where email_adr = '%1'")
                    .arg(kEmail));
    }

    static QString db(const QString &column)
    {
        // The column text goes into the SQL as it stands, so expressions such as xmin::text or a
        // concatenation of columns can be read the same way.
        return queryValue(QStringLiteral("zul_mob"),
                          QStringLiteral("select %1 from u where email_adr = '%2'").arg(column, kEmail));
    }
    // Changes with every write of the row, even one that stores the same values.
    static QString rowVersion() { return db(QStringLiteral("xmin::text")); }

    template <typename T = QLineEdit>
    static T *child(QWidget *window, const char *name)
    {
        // EXPECT rather than ASSERT, so a missing widget is reported with its name and the null
        // pointer goes back to the caller, which decides whether to stop.
        T *w = window->findChild<T *>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    QLineEdit *box(const char *name) const { return child(admin, name); }

    // Shows the window as the menu's "Administrare cont" does, then waits for it to take the keyboard.
    void openFromMenu()
    {
        admin->showForm();
        // Later clicks and keys need the keyboard focus in this window, so the test stops if it
        // never becomes active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(admin));
    }
    // A click into the box, then the keys; replaces what the box held.
    static void typeInto(QLineEdit *edit, const QString &text)
    {
        QTest::mouseClick(edit, Qt::LeftButton);
        ASSERT_TRUE(edit->hasFocus()) << edit->objectName().toStdString();
        // Ctrl+A selects the whole text, so the keys typed next replace the old value instead of
        // being added to it.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        test::typeText(edit, text);
    }
    // A mouse click: the focus moves to the button first, as under a user's hand.
    static void press(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    void pressAdmin(const char *name) { press(child<QPushButton>(admin, name)); }

    // The boxes in order: last name, first name, phone.
    QStringList shown() const { return {box("Edit1")->text(), box("Edit2")->text(), box("Edit3")->text()}; }
    // The objects a user reaches with Tab from the first one.
    static QStringList tabOrder(QWidget *window, QWidget *first, int count)
    {
        // The first name is read before any Tab, so count 3 gives the first widget and the next
        // two tab stops.
        first->setFocus();
        QStringList names;
        for (int i = 0; i < count; ++i) {
            names << window->focusWidget()->objectName();
            QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
        }
        return names;
    }

    std::unique_ptr<TmLoginB2B> login;
    std::unique_ptr<TwSchimbaParolaU> passwordWindow;
    std::unique_ptr<TwAdministrareCont> adminWindow;
    TwAdministrareCont *admin = nullptr;
    TwSchimbaParolaU *password = nullptr;
};

TEST_F(AccountTest, MenuShowsTheUsersRecordInTheDesignedWindows)
{
    openFromMenu();
    // Opening the window must raise no message; the other checks would mean little after a failed
    // read.
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(admin->focusWidget(), box("Edit1")) << "not on a button that a Space would press";
    EXPECT_EQ(admin->windowTitle(), "wAdministrareCont");
    // The size the window was designed with.
    EXPECT_EQ(admin->size(), QSize(464, 329));
    EXPECT_EQ(child<QLabel>(admin, "Label2")->text(), QStringLiteral("E-mail: ") + kEmail);
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Ștefănescu"), "Ioana", "0722111222"}));
    EXPECT_TRUE(child<QGroupBox>(admin, "GroupBox1")->title().isEmpty());

    // One expected control: its window, object name, geometry and "text" property.
    struct Control {
        QWidget *window;
        const char *name;
        QRect geometry;
        QString text;
    };
    // GroupBox1 expects "" because QGroupBox has no "text" property; property() then returns an
    // invalid QVariant, and its toString is empty. The password controls are checked while their
    // window is still hidden, so their geometry does not depend on it being shown.
    const Control controls[] = {
        {admin, "Label1", {8, 8, 153, 23}, "Administrare cont"},
        {admin, "Button2", {264, 8, 185, 44}, "Schimba parola"},
        {admin, "GroupBox1", {16, 64, 433, 249}, ""},
        {admin, "Label3", {16, 64, 65, 17}, "Nume:"},
        {admin, "Edit1", {88, 56, 257, 32}, QStringLiteral("Ștefănescu")},
        {admin, "Label4", {16, 104, 65, 17}, "Prenume:"},
        {admin, "Edit2", {88, 96, 257, 32}, "Ioana"},
        {admin, "Label5", {16, 144, 65, 17}, "Telefon:"},
        {admin, "Edit3", {88, 136, 257, 32}, "0722111222"},
        {admin, "Button1", {16, 184, 185, 44}, "Salveaza modificarile"},
        {admin, "Button3", {232, 184, 185, 44}, "Anuleaza modificarile"},
        {password, "Label1", {8, 8, 137, 23}, "Schimba parola"},
        {password, "Edit1", {56, 40, 265, 32}, ""},
        {password, "Edit2", {56, 88, 265, 32}, ""},
        {password, "Button1", {352, 32, 90, 44}, "OK"},
    };
    for (const Control &c : controls) {
        QWidget *w = child<QWidget>(c.window, c.name);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->geometry(), c.geometry) << c.name;
        EXPECT_EQ(w->property("text").toString(), c.text) << c.name;
    }
    for (QWidget *window : {static_cast<QWidget *>(admin), static_cast<QWidget *>(password)}) {
        auto *title = child<QLabel>(window, "Label1");
        EXPECT_TRUE(title->font().bold());
        // Both window titles share one bold colour.
        EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(0xFF, 0x63, 0x47));
    }
    for (const char *name : {"Label2", "Label3", "Label4", "Label5"})
        EXPECT_TRUE(child<QLabel>(admin, name)->font().bold()) << name;
    // 21 characters, which the next test relies on to cut a longer phone to what fits.
    EXPECT_EQ(box("Edit3")->maxLength(), 21);

    // Button2 and the labels are left out of the Tab order of the editing part.
    EXPECT_EQ(tabOrder(admin, box("Edit1"), 5).join(u','), "Edit1,Edit2,Edit3,Button1,Button3");

    press(child<QPushButton>(admin, "Button2"));
    ASSERT_TRUE(QTest::qWaitForWindowActive(password));
    EXPECT_EQ(password->windowTitle(), "wSchimbaParolaU");
    EXPECT_EQ(password->size(), QSize(492, 150));
    // The password window opens on top, and the account window stays open behind it.
    EXPECT_TRUE(admin->isVisible()) << "the account window stays open behind";
    auto *first = child(password, "Edit1");
    auto *second = child(password, "Edit2");
    EXPECT_EQ(password->focusWidget(), first);
    EXPECT_TRUE(child<QPushButton>(password, "Button1")->isDefault()) << "drawn as what Enter presses";
    // Both entries are masked and show their prompt while empty.
    for (auto [edit, prompt] : {std::pair{first, "Noua parola"}, std::pair{second, "Reintroduceti noua parola"}}) {
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        EXPECT_EQ(edit->placeholderText(), prompt);
    }
    EXPECT_EQ(tabOrder(password, first, 3).join(u','), "Edit1,Edit2,Button1");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(AccountTest, SavedPhoneIsKeptToTheColumnsSizeAndShownAfterShowingAgain)
{
    openFromMenu();
    // Longer than the column: the box takes what fits, so what it shows is what is stored.
    typeInto(box("Edit3"), QStringLiteral("0722111222 / 0733444555"));
    EXPECT_EQ(box("Edit3")->text(), "0722111222 / 07334445");
    // Typing alone moves the dataset into Edit; only Button1 stores the change.
    EXPECT_EQ(admin->dsU.state(), data::DatasetState::Edit);
    pressAdmin("Button1");
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(admin->dsU.state(), data::DatasetState::Browse);
    EXPECT_EQ(db("mob_phone"), "0722111222 / 07334445");
    EXPECT_EQ(db("last_name"), QStringLiteral("Ștefănescu"));

    // Shown again, the row is read anew.
    admin->close();
    // The first name is changed behind the window while it is closed, so the next showing can
    // prove that it reads the row again and does not reuse the old values.
    execSql(QStringLiteral("zul_mob"),
            QStringLiteral("update u set first_name = 'Ioana Maria' where email_adr = '%1'").arg(kEmail));
    openFromMenu();
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Ștefănescu"), "Ioana Maria", "0722111222 / 07334445"}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(AccountTest, DroppedChangesAndButtonsPressedWithNothingTypedWriteNothing)
{
    openFromMenu();
    // Taken before anything is pressed; if it still matches at the end, no statement wrote the
    // row, not even one storing the same values.
    const QString version = rowVersion();

    // Nothing typed: both buttons do nothing, silently.
    pressAdmin("Button1");
    pressAdmin("Button3");
    EXPECT_EQ(admin->dsU.state(), data::DatasetState::Browse);

    // Typed into two boxes, then dropped.
    typeInto(box("Edit1"), QStringLiteral("Popa"));
    typeInto(box("Edit2"), QStringLiteral("Maria"));
    // The field follows the box as keys arrive, before any save.
    EXPECT_EQ(admin->dsUlast_name.asString(), "Popa");
    pressAdmin("Button3");
    EXPECT_EQ(admin->dsU.state(), data::DatasetState::Browse);
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Ștefănescu"), "Ioana", "0722111222"}));
    // After the drop the dataset is back in Browse, so this save has nothing to write.
    pressAdmin("Button1");

    EXPECT_EQ(rowVersion(), version) << "no statement wrote the row";
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(AccountTest, ChangeLeftPendingIsSavedWhenTheWindowIsShownAgain)
{
    openFromMenu();
    typeInto(box("Edit2"), QStringLiteral("Ioana-Mădălina"));
    // Closing leaves the typed name pending in Edit; the row still holds the old value.
    admin->close(); // neither saved nor dropped
    EXPECT_EQ(db("first_name"), "Ioana");

    // Showing the window again first stores the pending change, then reads the row, which leaves
    // the dataset in Browse.
    openFromMenu();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(db("first_name"), QStringLiteral("Ioana-Mădălina"));
    EXPECT_EQ(admin->dsU.state(), data::DatasetState::Browse);
    EXPECT_EQ(box("Edit2")->text(), QStringLiteral("Ioana-Mădălina"));
}

TEST_F(AccountTest, RefusedSaveKeepsTheTypedValuesInEditingUntilCorrected)
{
    // "not valid" leaves the rows already stored unchecked, so only a save that writes 'Refuzat'
    // breaks the constraint.
    execSql(QStringLiteral("zul_mob"),
            QStringLiteral("alter table u add constraint u_test_refuzat check (last_name <> 'Refuzat') not valid"));
    openFromMenu();
    typeInto(box("Edit1"), QStringLiteral("Refuzat"));
    typeInto(box("Edit3"), QStringLiteral("0733000000"));
    const QString version = rowVersion();
    pressAdmin("Button1");
    // The database's refusal arrives as exactly one message, and that message names the
    // constraint.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("u_test_refuzat")) << errors[0].toStdString();
    // After the refusal, the typed values stay in the boxes and the dataset stays in Edit, so the
    // user can correct them and save again.
    EXPECT_EQ(admin->dsU.state(), data::DatasetState::Edit);
    EXPECT_EQ(shown(), (QStringList{"Refuzat", "Ioana", "0733000000"}));
    EXPECT_EQ(rowVersion(), version);

    typeInto(box("Edit1"), QStringLiteral("Acceptat"));
    pressAdmin("Button1");
    // The count is still one, so the corrected save raised no new message.
    EXPECT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
    EXPECT_EQ(admin->dsU.state(), data::DatasetState::Browse);
    EXPECT_EQ(db("last_name"), "Acceptat");
    EXPECT_EQ(db("mob_phone"), "0733000000");
}

TEST_F(AccountTest, NewPasswordSurvivesANameSaveAndOnlyItLogsIn)
{
    openFromMenu();
    // The name change is left pending while the password is changed, so the name save afterwards
    // must not bring back the old password.
    typeInto(box("Edit1"), QStringLiteral("Popa"));
    press(child<QPushButton>(admin, "Button2"));
    ASSERT_TRUE(QTest::qWaitForWindowActive(password));
    typeInto(child(password, "Edit1"), QStringLiteral("Nouă#Parolă"));
    typeInto(child(password, "Edit2"), QStringLiteral("Nouă#Parolă"));
    // Return in the second entry presses the default OK button.
    QTest::keyClick(child(password, "Edit2"), Qt::Key_Return); // Enter acts as "OK"
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_FALSE(password->isVisible());
    EXPECT_EQ(db("p"), QStringLiteral("Nouă#Parolă")) << "stored as typed";

    // The account window still holds the password it read; saving must not write it back.
    admin->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(admin));
    // The window still holds the password it read at opening; the save must write the name and
    // leave column p as the password window set it.
    pressAdmin("Button1");
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(db("last_name"), "Popa");
    EXPECT_EQ(db("p"), QStringLiteral("Nouă#Parolă"));

    struct Attempt {
        QString password;
        bool accepted;
    };
    // The old password must now fail and the new one must log in; each run logs in from a freshly
    // shown login window.
    for (const Attempt &a : {Attempt{QStringLiteral("Vechi#1"), false}, Attempt{QStringLiteral("Nouă#Parolă"), true}}) {
        // Cleared per attempt, so each comparison sees only the messages of its own login.
        errors.clear();
        login->show();
        test::retype(child(login.get(), "Edit1"), kEmail);
        test::retype(child(login.get(), "Edit2"), a.password);
        child<QPushButton>(login.get(), "ButtonLoginUser")->click();
        EXPECT_EQ(errors, a.accepted ? QStringList() : QStringList{"Login esuat"}) << a.password.toStdString();
        login->hide();
    }
}

TEST_F(AccountTest, DifferingEntriesAreRefusedAndEmptyEntriesSetAnEmptyPassword)
{
    const QString version = rowVersion();
    struct Case {
        const char *first;
        const char *second;
    };
    // Each pair differs: by letter case, by a trailing space, and by an empty second entry. All
    // three must be refused in the same way.
    for (const Case &c : {Case{"Parola#2", "parola#2"}, Case{"Parola#2", "Parola#2 "}, Case{"x", ""}}) {
        password->showForm();
        ASSERT_TRUE(QTest::qWaitForWindowActive(password));
        auto *first = child(password, "Edit1");
        auto *second = child(password, "Edit2");
        // The entries are cleared each time the window is shown, so nothing carries over from the
        // previous case.
        EXPECT_TRUE(first->text().isEmpty() && second->text().isEmpty()) << "each showing starts empty";
        EXPECT_EQ(password->focusWidget(), first);
        EXPECT_TRUE(child<QPushButton>(password, "Button1")->isDefault()) << "drawn as what Enter presses";
        // The first entry already has the focus, so the keys go to it directly; the second entry
        // is reached with a click.
        QTest::keyClicks(first, QString::fromLatin1(c.first));
        typeInto(second, QString::fromLatin1(c.second));
        errors.clear();
        // Enter on the keypad, pressed in the first entry, must act as OK as well.
        QTest::keyClick(first, Qt::Key_Enter);
        EXPECT_EQ(errors, QStringList{kNoMatch}) << c.first << " / " << c.second;
        EXPECT_TRUE(password->isVisible());
        EXPECT_EQ(first->text(), c.first);
        EXPECT_EQ(second->text(), c.second);
        password->close();
    }
    // None of the refused cases wrote the row.
    EXPECT_EQ(rowVersion(), version);

    // Two empty entries are equal: the password becomes empty.
    errors.clear();
    password->showForm();
    ASSERT_TRUE(QTest::qWaitForWindowActive(password));
    // With both entries left empty they are equal, so Return is accepted and an empty password is
    // stored.
    QTest::keyClick(child(password, "Edit1"), Qt::Key_Return);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_FALSE(password->isVisible());
    // The comparison runs in SQL, and PostgreSQL's boolean comes back as the text "t".
    EXPECT_EQ(queryValue(QStringLiteral("zul_mob"),
                         QStringLiteral("select p = '' from u where email_adr = '%1'").arg(kEmail)),
              "t");
}

// The user's own row is gone from the central database (deleted meanwhile):
// the window says so on every showing, and nothing typed can start a new row.
TEST_F(AccountTest, AccountNoLongerThereIsShownAsSuchAndCannotBeEdited)
{
    const QString message = QStringLiteral("Contul nu mai exista in baza de date.");
    // The user's row is deleted before the first showing, while the session still holds the user's
    // address.
    cleanUp();
    // Two showings, to check that the message comes back each time and is not shown only once.
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        errors.clear();
        openFromMenu();
        EXPECT_EQ(errors, QStringList{message});
        EXPECT_EQ(shown(), (QStringList{"", "", ""}));
        for (const char *name : {"Edit1", "Edit2", "Edit3"})
            EXPECT_TRUE(box(name)->isReadOnly()) << name;
        // The boxes are read-only, so the keys change nothing, and the save that follows has no
        // row to write to.
        QTest::keyClicks(box("Edit1"), QStringLiteral("Nou"));
        pressAdmin("Button1");
        EXPECT_EQ(errors, QStringList{message}) << "the save does nothing and says nothing more";
        EXPECT_EQ(admin->dsU.state(), data::DatasetState::Browse);
        admin->close();
    }
    // Nothing typed or saved inserted a new row for the address.
    EXPECT_EQ(queryValue(QStringLiteral("zul_mob"),
                         QStringLiteral("select count(*) from u where email_adr = '%1'").arg(kEmail)),
              "0");

    // Back in the database, the next showing edits it again.
    execSql(QStringLiteral("zul_mob"),
            QStringLiteral("insert into u (email_adr, p, first_name, last_name) values ('%1', 'x', 'Ioana', 'Pop')")
                .arg(kEmail));
    errors.clear();
    openFromMenu();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // Once the row is back, the next showing reads it and makes the boxes editable again.
    EXPECT_FALSE(box("Edit1")->isReadOnly());
}

TEST_F(AccountTest, PasswordForAnAccountNoLongerThereIsRefusedWithAMessage)
{
    // An address with no row, set after the window was built; the password window uses it when OK
    // is pressed.
    con->glB2B_userEmailAdr = QStringLiteral("sters@client-unu.ro");
    password->showForm();
    ASSERT_TRUE(QTest::qWaitForWindowActive(password));
    QTest::keyClicks(child(password, "Edit1"), QStringLiteral("Parola#9"));
    typeInto(child(password, "Edit2"), QStringLiteral("Parola#9"));
    press(child<QPushButton>(password, "Button1"));
    // The message names the address that was not found.
    EXPECT_EQ(errors, QStringList{QStringLiteral(
                          "Parola nu a fost schimbata: contul \"sters@client-unu.ro\" nu exista in baza de date.")});
    // The window and both entries stay as they were, so the user can see what was refused.
    EXPECT_TRUE(password->isVisible());
    EXPECT_EQ(child(password, "Edit1")->text(), "Parola#9");
    EXPECT_EQ(child(password, "Edit2")->text(), "Parola#9");
    // No row anywhere got this password.
    EXPECT_EQ(queryValue(QStringLiteral("zul_mob"), QStringLiteral("select count(*) from u where p = 'Parola#9'")),
              "0");
}

// Another desktop of the same user writes his row while this window shows
// it; then he saves a new phone here.
TEST_F(AccountTest, SaveOverAChangeMadeMeanwhileElsewhereIsRefusedAndShowsTheStoredRow)
{
    // An empty message means the save is expected to raise none; editable tells whether the phone
    // box must still accept keys afterwards.
    struct Case {
        const char *name;
        const char *other; // %1 the e-mail address
        QString message;
        QStringList shown;
        QString stored; // last, first name and phone
        bool editable;
    };
    // A change to the same column is refused, and the window reloads the stored row. A change to
    // another column is merged, so the stored row combines both changes while the window keeps its
    // own read. A deleted row is refused and leaves the window empty and read-only.
    const Case cases[] = {
        {"phone changed meanwhile",
         "update u set mob_phone = '0744000000' where email_adr = '%1'",
         QStringLiteral("Randul din u a fost modificat intre timp de alt utilizator. Modificarea nu a fost salvata, "
                        "ca sa nu o piarda pe a lui; lista arata acum randul asa cum este in baza de date."),
         {QStringLiteral("Ștefănescu"), "Ioana", "0744000000"},
         QStringLiteral("Ștefănescu Ioana 0744000000"),
         true},
        {"first name changed meanwhile",
         "update u set first_name = 'Ioana Maria' where email_adr = '%1'",
         {},
         // Stored beside the other's name, which this window reads on its next showing.
         {QStringLiteral("Ștefănescu"), "Ioana", "0755123456"},
         QStringLiteral("Ștefănescu Ioana Maria 0755123456"),
         true},
        {"row deleted meanwhile",
         "delete from u where email_adr = '%1'",
         QStringLiteral("Randul de salvat din u nu mai exista: a fost sters intre timp de alt utilizator. "
                        "Modificarea nu a fost salvata, iar randul a fost scos din lista."),
         {"", "", ""},
         "",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The row is stored again for each case, which also brings it back after the delete case.
        storeUser();
        openFromMenu();
        // The other write comes after this window has read the row and before the user types, just
        // as a second desktop would do it.
        execSql(QStringLiteral("zul_mob"), QString::fromUtf8(c.other).arg(kEmail));
        typeInto(box("Edit3"), QStringLiteral("0755123456"));
        pressAdmin("Button1");
        EXPECT_EQ(errors, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(admin->dsU.state(), data::DatasetState::Browse);
        EXPECT_EQ(shown(), c.shown);
        // All three columns in one text, so one comparison shows the whole merged row.
        EXPECT_EQ(db(QStringLiteral("last_name || ' ' || first_name || ' ' || mob_phone")), c.stored);
        EXPECT_EQ(box("Edit3")->isReadOnly(), !c.editable);
        // Cleared and closed at the end of each case, so the next case starts with no message and
        // a fresh showing.
        errors.clear();
        admin->close();
    }
}

} // namespace
