// The stand-ins of src/deferred as the program links them: each library is
// opened by the first call into it, not before, and the calls reach it with
// their arguments intact (the variadic libcurl ones included).

#include "deferred/deferred.h"

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <libpq-fe.h>
#include <xlsxwriter.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brevant;

// One test: the order matters, nothing may have opened a library before.
TEST(Deferred, EachLibraryOpensOnItsFirstCallAndServesIt)
{
    ASSERT_FALSE(deferred::libpq().loaded());
    ASSERT_FALSE(deferred::libcurl().loaded());
    ASSERT_FALSE(deferred::libxlsxwriter().loaded());

    // A closed loopback port: the connection fails at once, with libpq's message.
    const char *keys[] = {"host", "port", "dbname", "connect_timeout", nullptr};
    const char *values[] = {"127.0.0.1", "1", "none", "2", nullptr};
    PGconn *conn = PQconnectdbParams(keys, values, 0);
    EXPECT_TRUE(deferred::libpq().loaded());
    EXPECT_FALSE(deferred::libcurl().loaded());
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(PQstatus(conn), CONNECTION_BAD);
    EXPECT_NE(std::string(PQerrorMessage(conn)).find("127.0.0.1"), std::string::npos) << PQerrorMessage(conn);
    PQfinish(conn);

    CURL *curl = curl_easy_init();
    EXPECT_TRUE(deferred::libcurl().loaded());
    ASSERT_NE(curl, nullptr);
    // A string, a long and a curl_off_t through the variadic stand-in; the
    // refused connection and its error text show they arrived.
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_URL, "http://127.0.0.1:1/"), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 2L), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(1) << 40), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, -1L), CURLE_BAD_FUNCTION_ARGUMENT);
    EXPECT_EQ(curl_easy_perform(curl), CURLE_COULDNT_CONNECT);
    long status = -1;
    EXPECT_EQ(curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status), CURLE_OK);
    EXPECT_EQ(status, 0);
    char *url = nullptr;
    EXPECT_EQ(curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &url), CURLE_OK);
    EXPECT_STREQ(url, "http://127.0.0.1:1/");
    EXPECT_STRNE(curl_easy_strerror(CURLE_COULDNT_CONNECT), "");
    curl_easy_cleanup(curl);

    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("book.xlsx")).toLocal8Bit();
    lxw_workbook *book = workbook_new(path.constData());
    EXPECT_TRUE(deferred::libxlsxwriter().loaded());
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    EXPECT_EQ(worksheet_write_number(sheet, 0, 0, 2.5, nullptr), LXW_NO_ERROR);
    EXPECT_EQ(worksheet_write_string(sheet, 0, 1, "Ciment", nullptr), LXW_NO_ERROR);
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    QFile file(QString::fromLocal8Bit(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(2), QByteArray("PK"));
}

TEST(Deferred, AMissingLibraryOrFunctionFailsTheCallWithAMessage)
{
    deferred::Library missing("libbrevant-missing.so.0");
    try {
        missing.function<void (*)()>("anything");
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Biblioteca libbrevant-missing.so.0 nu poate fi incarcata")))
            << e.what();
    }
    EXPECT_FALSE(missing.loaded());

    try {
        deferred::libpq().function<void (*)()>("PQno_such_function");
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("nu are functia PQno_such_function"))) << e.what();
    }
}
