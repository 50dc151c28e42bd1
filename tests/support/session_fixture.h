#pragma once

#include "session/u_dmCon.h"
#include "support/error_recorder.h"
#include "support/testdb.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace brevant::test {

// A session module on the test cluster, a home folder of the test's own and
// a recorder of the messages the user would see.
class SessionFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        con = std::make_unique<TdmCon>(testConfig());
    }
    void TearDown() override
    {
        con.reset();
        qputenv("HOME", oldHome);
    }

    QTemporaryDir home;
    QByteArray oldHome;
    ErrorRecorder recorder;
    QStringList &errors = recorder.messages;
    std::unique_ptr<TdmCon> con;
};

} // namespace brevant::test
