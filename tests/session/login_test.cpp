// The login dialog against the real account and supplier databases.
#include "session/u_mLoginB2B.h"
#include "support/controls.h"
#include "support/session_fixture.h"
#include "support/typing.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace brevant;

namespace {

// The fixture supplies the session object con and the errors list that collects messages shown to
// the user; each test gets a fresh dialog over that session.
class LoginTest : public test::SessionFixture {
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        dialog = std::make_unique<TmLoginB2B>(*con);
        f = test::Controls(dialog.get());
    }
    void TearDown() override
    {
        // The dialog is destroyed first, while the session it was built over still exists.
        dialog.reset();
        SessionFixture::TearDown();
    }

    // Types into the boxes as a user would and presses Login.
    void login(const QString &email, const QString &password)
    {
        // retype replaces the box's contents, so a second login in one test does not append to the
        // first address.
        test::retype(f.edit("Edit1"), email);
        test::retype(f.edit("Edit2"), password);
        f.button("ButtonLoginUser")->click();
    }
    QStringList suppliersShown() const
    {
        QStringList names;
        // Only column 0 is read: the supplier name, under the header checked below.
        auto *model = f.grid("StringGrid1")->model();
        for (int r = 0; r < model->rowCount(); ++r)
            names << model->index(r, 0).data().toString();
        return names;
    }
    // isVisibleTo judges visibility relative to the dialog, so the stage can be read from each
    // layout's own hidden state; the credential stage means the first layout shown and the second
    // hidden.
    bool atCredentials() const
    {
        return f.widget("Layout1")->isVisibleTo(dialog.get()) && !f.widget("Layout2")->isVisibleTo(dialog.get());
    }
    QByteArray cacheFile() const
    {
        QFile file(TmLoginB2B::loginCachePath());
        // A missing or unreadable cache file reads as empty bytes, so the contains checks then
        // fail instead of erroring.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<TmLoginB2B> dialog;
    test::Controls f;
};

TEST_F(LoginTest, SuccessfulLoginFillsTheSessionForTheFirstSupplier)
{
    dialog->show();
    EXPECT_TRUE(atCredentials());
    login(QStringLiteral("ana.pop@client-unu.ro"), QStringLiteral("Parola#1"));
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_FALSE(atCredentials());
    // Sorted by name as the database sorts, whatever the order they were entered in.
    EXPECT_EQ(suppliersShown(),
              (QStringList{QStringLiteral("Alfa Distribuție"), QStringLiteral("Beta Construct"),
                           QStringLiteral("Delta Lipsă Partener"), QStringLiteral("Gama Fără Adresă")}));
    EXPECT_EQ(f.grid("StringGrid1")->model()->headerData(0, Qt::Horizontal).toString(), "NumeFurnizor");

    f.button("ButtonOK")->click(); // nothing touched: the first supplier
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(dialog->result(), widgets::mrOk);
    EXPECT_EQ(con->glB2B_userName, "Ana Popescu");
    EXPECT_EQ(con->glB2B_cifClient, "RO100");
    EXPECT_EQ(con->glB2B_userEmailAdr, "ana.pop@client-unu.ro");
    EXPECT_EQ(con->glB2B_furnizor, QStringLiteral("Alfa Distribuție"));
    EXPECT_EQ(con->glB2B_client, "CLIENT UNU");
    EXPECT_EQ(con->glJasIP, "127.0.0.1:8080");
    EXPECT_EQ(con->glJasProtocol, "http");
    EXPECT_EQ(con->conZul.settings().database, "zul1");
    EXPECT_EQ(con->conZul.settings().user, "zul");
    // After a successful login every query the dialog and session used must be closed again.
    for (const data::Dataset *q :
         {static_cast<data::Dataset *>(&dialog->dsB2BclientiUser),
          static_cast<data::Dataset *>(&dialog->dsB2BfurnizorClient), static_cast<data::Dataset *>(&dialog->dsPartener),
          static_cast<data::Dataset *>(&con->dsEu)})
        EXPECT_FALSE(q->isActive()) << q->name().toStdString();
    // The login must not open a session on the general database at all.
    EXPECT_EQ(test::openSessions(QStringLiteral("zul_gen")), 0) << "zul_gen is never opened";
}

TEST_F(LoginTest, EachStageSitsAtTheTopOfTheWindowWhileItIsShown)
{
    dialog->show();
    QCoreApplication::processEvents(); // lets the dialog lay itself out
    EXPECT_EQ(dialog->size(), QSize(392, 543));
    EXPECT_EQ(f.widget("Layout1")->geometry(), QRect(0, 0, 392, 185));
    EXPECT_EQ(f.button("ButtonLoginUser")->geometry(), QRect(40, 120, 90, 44));

    login(QStringLiteral("ana.pop@client-unu.ro"), QStringLiteral("Parola#1"));
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    QCoreApplication::processEvents();
    // After login the supplier layout takes the top of the window, with the credential layout no
    // longer above it.
    EXPECT_EQ(f.widget("Layout2")->geometry(), QRect(0, 0, 392, 240)) << "no empty band above the suppliers";
    EXPECT_EQ(f.button("ButtonOK")->mapTo(dialog.get(), QPoint(0, 0)), QPoint(8, 184));
    EXPECT_EQ(f.grid("StringGrid1")->mapTo(dialog.get(), QPoint(0, 0)), QPoint(8, 40));

    // The next showing starts at the credentials again, at the top.
    dialog->hide();
    dialog->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(atCredentials());
    EXPECT_EQ(f.widget("Layout1")->geometry(), QRect(0, 0, 392, 185));
}

TEST_F(LoginTest, WrongPasswordFailsButTheAddressIsRememberedWithoutThePassword)
{
    dialog->show();
    EXPECT_TRUE(f.edit("Edit1")->text().isEmpty()) << "first start: nothing remembered";
    login(QStringLiteral("ana.pop@client-unu.ro"), QStringLiteral("gresit"));
    EXPECT_EQ(errors, QStringList{"Login esuat"});
    EXPECT_TRUE(atCredentials());
    // The cache is written even when the login fails: the address is kept, the typed password is
    // not.
    const QByteArray file = cacheFile();
    EXPECT_TRUE(file.contains("ana.pop@client-unu.ro"));
    EXPECT_FALSE(file.contains("gresit"));

    errors.clear();
    // An unknown address also fails, and the cache then holds this last address, as the reopened
    // dialogs show.
    login(QStringLiteral("nimeni@nicaieri.ro"), QStringLiteral("Parola#1"));
    EXPECT_EQ(errors, QStringList{"Login esuat"});
    EXPECT_FALSE(cacheFile().contains("Parola#1"));

    // The next showing, in this run or the next, shows the last address typed.
    dialog->hide();
    dialog->show();
    EXPECT_EQ(f.edit("Edit1")->text(), "nimeni@nicaieri.ro");
    // A second dialog reads the file anew, standing for the next run of the program; the password
    // box stays empty.
    TmLoginB2B nextRun(*con);
    nextRun.show();
    EXPECT_EQ(test::control<QLineEdit>(&nextRun, "Edit1")->text(), "nimeni@nicaieri.ro");
    EXPECT_TRUE(test::control<QLineEdit>(&nextRun, "Edit2")->text().isEmpty());
}

TEST_F(LoginTest, PartnerMissingAtOneSupplierThenAnotherSupplierIsChosen)
{
    dialog->show();
    login(QStringLiteral("ana.pop@client-unu.ro"), QStringLiteral("Parola#1"));
    ASSERT_TRUE(errors.isEmpty());
    // Row 2 is the third supplier in name order.
    f.grid("StringGrid1")->selectRow(2); // Delta Lipsă Partener: no partner RO100 there
    f.button("ButtonOK")->click();
    EXPECT_EQ(errors, QStringList{QStringLiteral("in tabela partener nu exista codCCI=\"RO100\"")});
    EXPECT_FALSE(atCredentials()) << "the dialog stays at the supplier stage";
    EXPECT_TRUE(dialog->isVisible());
    // The failed choice leaves the session half-moved: the supplier name and database are already
    // switched, while client and report scheme stay empty until a supplier succeeds.
    EXPECT_EQ(con->glB2B_furnizor, QStringLiteral("Delta Lipsă Partener"));
    EXPECT_EQ(con->conZul.settings().database, "zul3");
    EXPECT_TRUE(con->glB2B_client.isEmpty());
    EXPECT_TRUE(con->glJasProtocol.isEmpty());

    errors.clear();
    f.grid("StringGrid1")->selectRow(1); // Beta Construct
    f.button("ButtonOK")->click();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(dialog->result(), widgets::mrOk);
    EXPECT_EQ(con->glB2B_furnizor, "Beta Construct");
    // The client code comes from the partner row of the chosen supplier's database, so it differs
    // from the first supplier's.
    EXPECT_EQ(con->glB2B_client, "P-RO100");
    EXPECT_EQ(con->glJasIP, "rapoarte.beta.local:8443");
    EXPECT_EQ(con->glJasProtocol, "https");
}

TEST_F(LoginTest, UserWithoutFirmSeesNoSupplierAndEmptyFirstNameKeepsTheSpace)
{
    dialog->show();
    login(QStringLiteral("fara.firma@client-unu.ro"), QStringLiteral("secret"));
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_FALSE(atCredentials());
    // A user linked to no supplier passes the login but sees an empty list.
    EXPECT_TRUE(suppliersShown().isEmpty());

    TmLoginB2B other(*con);
    other.show();
    const test::Controls o(&other);
    test::retype(o.edit("Edit1"), QStringLiteral("gol@client-unu.ro"));
    test::retype(o.edit("Edit2"), QStringLiteral("gol"));
    o.button("ButtonLoginUser")->click();
    o.button("ButtonOK")->click();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // The user name is first name, a space and last name, and the space stays when the first name
    // is empty.
    EXPECT_EQ(con->glB2B_userName, " Ionescu");
}

TEST_F(LoginTest, UnicodeAddressAndPasswordTravelAsTyped)
{
    dialog->show();
    login(QStringLiteral("ștefan.țuțu@client-doi.ro"), QStringLiteral("Țuică!2"));
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    f.button("ButtonOK")->click();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(con->glB2B_userName, QStringLiteral("Ștefan Țuțu"));
    EXPECT_EQ(con->glB2B_client, QStringLiteral("Șantier Doi"));
    // The cache file is read as UTF-8 text, so the non-ASCII address must come back as typed.
    EXPECT_TRUE(QString::fromUtf8(cacheFile()).contains(QStringLiteral("ștefan.țuțu@client-doi.ro")));
}

TEST_F(LoginTest, DamagedCacheFileIsTreatedAsEmptyAndReplacedByTheNextLogin)
{
    // Invalid JSON, a JSON array and an object whose rows value is a number are each read as an
    // empty cache, with no message shown.
    for (const QByteArray &garbage : {QByteArray("{not json"), QByteArray("[]"), QByteArray("{\"rows\": 5}")}) {
        QFile file(TmLoginB2B::loginCachePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(garbage);
        file.close();
        dialog->hide();
        dialog->show();
        EXPECT_TRUE(errors.isEmpty()) << garbage.constData();
        EXPECT_TRUE(f.edit("Edit1")->text().isEmpty()) << garbage.constData();
    }
    // A login attempt rewrites the damaged file with a valid cache.
    login(QStringLiteral("ana.pop@client-unu.ro"), QStringLiteral("gresit"));
    EXPECT_EQ(errors, QStringList{"Login esuat"});
    TmLoginB2B nextRun(*con);
    nextRun.show();
    EXPECT_EQ(test::control<QLineEdit>(&nextRun, "Edit1")->text(), "ana.pop@client-unu.ro");
}

TEST_F(LoginTest, CacheFileTakesTheUmaskAndALinkInItsPlaceIsReplacedNotWrittenThrough)
{
    const QString path = TmLoginB2B::loginCachePath();
    QTemporaryDir elsewhere;
    const QString other = elsewhere.filePath(QStringLiteral("other.json"));
    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept");
    file.close();
    // A symbolic link at the cache path points at a file outside, which must stay untouched.
    ASSERT_TRUE(QFile::link(other, path));

    dialog->show();
    // With umask 027 a file created with mode 0666 gets 0666 & ~027 = 0640, the mode expected
    // below.
    const mode_t previous = ::umask(027);
    login(QStringLiteral("ana.pop@client-unu.ro"), QStringLiteral("gresit"));
    ::umask(previous);
    EXPECT_EQ(errors, QStringList{"Login esuat"});

    struct stat st {};
    // lstat looks at the path itself, so a link left in place would not be reported as a regular
    // file.
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link is replaced by the file";
    EXPECT_EQ(st.st_mode & 0777, 0640);
    EXPECT_TRUE(cacheFile().contains("ana.pop@client-unu.ro"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "kept") << "what the link pointed at stays as it was";
}

TEST_F(LoginTest, CentralDatabaseUnreachableShowsTheDatabaseMessage)
{
    // Port 1 has no listener, so opening the central account database fails.
    con->conZulMob.setPort(1); // nothing listens there
    dialog->show();
    login(QStringLiteral("ana.pop@client-unu.ro"), QStringLiteral("Parola#1"));
    ASSERT_EQ(errors.size(), 1);
    // The refusal text depends on the database library, so either wording is accepted.
    EXPECT_TRUE(errors[0].contains("connect") || errors[0].contains("Connection refused")) << errors[0].toStdString();
    // A failed connection leaves the dialog at the credential stage.
    EXPECT_TRUE(atCredentials());
}

} // namespace
