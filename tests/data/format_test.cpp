// How numbers are shown in every amount cell, total box and label.
#include "data/field.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace brevant::data;

namespace {

// Each test starts with the default locale set to C, so expected strings use '.' and no grouping.
// The previous default is put back afterwards, so later tests see the locale unchanged.
class GeneralFormat : public testing::Test {
protected:
    void SetUp() override
    {
        // A default-constructed QLocale reflects the current default, so copying it before
        // setDefault captures exactly what TearDown restores.
        old_ = QLocale();
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override { QLocale::setDefault(old_); }

private:
    QLocale old_;
};

TEST_F(GeneralFormat, FollowsItsDefinitionAtEveryMagnitude)
{
    using limits = std::numeric_limits<double>;
    // Each case pairs an input with its exact expected text. For example, 123456789012345.6 has 16
    // significant digits, is rounded to 15, and so prints as 123456789012346 with no fraction.
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-2.5, "-2.5"},
        {15000.5, "15000.5"},
        {0.1 + 0.2, "0.3"}, // 15 digits hide the binary noise
        {1.0 / 3, "0.333333333333333"},
        {123456789012345.6, "123456789012346"},
        {999999999999999, "999999999999999"},
        // From 1e15 on, and for what rounds to it, the exponent form.
        {999999999999999.9, "1E+15"},
        {1e15, "1E+15"},
        {-1.5e15, "-1.5E+15"},
        {1234567890123456789.0, "1.23456789012346E+18"},
        // Down to 0.00001 written out, below it the exponent form.
        {0.0001, "0.0001"},
        {0.00005, "0.00005"},
        {-0.000012345, "-0.000012345"},
        {0.00001, "0.00001"},
        {0.0000099999999999999999, "0.00001"}, // rounds up to the bound
        {0.000009, "9E-06"},
        {1.5e-7, "1.5E-07"},
        {limits::max(), "1.79769313486232E+308"},
        {limits::lowest(), "-1.79769313486232E+308"},
        {limits::min(), "2.2250738585072E-308"},
        {limits::denorm_min(), "4.94065645841247E-324"},
    };
    for (const auto &c : cases) {
        // The loop reports every failure at the same line, so the expected text is attached to
        // tell the cases apart.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatGeneral(c.value).toStdString(), c.text);
    }
    // NaN and the infinities are compared with QString::number, not with fixed strings. So these
    // only require the same text as Qt's own conversion.
    EXPECT_EQ(formatGeneral(limits::quiet_NaN()), QString::number(limits::quiet_NaN()));
    EXPECT_EQ(formatGeneral(limits::infinity()), QString::number(limits::infinity()));
    EXPECT_EQ(formatGeneral(-limits::infinity()), QString::number(-limits::infinity()));
}

TEST_F(GeneralFormat, UsesTheUsersDecimalSeparatorAndNoThousandsSeparator)
{
    // This locale writes a comma as the decimal separator. 1234567.25 coming out without any group
    // mark shows that only the separator follows the default locale, and the exponent form follows
    // it too.
    QLocale::setDefault(QLocale(QLocale::Romanian, QLocale::Romania));
    EXPECT_EQ(formatGeneral(1234567.25).toStdString(), "1234567,25");
    EXPECT_EQ(formatGeneral(0.00005).toStdString(), "0,00005");
    EXPECT_EQ(formatGeneral(2.5e16).toStdString(), "2,5E+16");
}

} // namespace
