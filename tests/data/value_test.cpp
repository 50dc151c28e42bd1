// Conversions between the server's text form and field values.
#include "data/value.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>

using namespace brevant::data;

namespace {

// Switches LC_NUMERIC to a locale whose decimal separator is a comma for the
// life of the object, as a Romanian desktop has it.
class CommaLocale {
public:
    CommaLocale()
    {
        old_ = std::setlocale(LC_NUMERIC, nullptr);
        for (const char *name : {"ro_RO.UTF-8", "ro_RO.utf8", "de_DE.UTF-8", "de_DE.utf8"}) {
            if (std::setlocale(LC_NUMERIC, name)) {
                active_ = true;
                return;
            }
        }
    }
    ~CommaLocale() { std::setlocale(LC_NUMERIC, old_.c_str()); }
    bool active() const { return active_; }

private:
    std::string old_;
    bool active_ = false;
};

double readFloat(const char *text) { return fromWireText(FieldType::Float, text, int(std::strlen(text))).toDouble(); }

} // namespace

TEST(WireText, FloatsReadWithAPointWhateverTheLocale)
{
    const CommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no decimal-comma locale installed (scripts/install-deps generates ro_RO.UTF-8)";
    EXPECT_DOUBLE_EQ(readFloat("32.5"), 32.5);
    EXPECT_DOUBLE_EQ(readFloat("-0.125"), -0.125);
    EXPECT_DOUBLE_EQ(readFloat("1e-05"), 1e-05);
    EXPECT_DOUBLE_EQ(readFloat("1234567.89"), 1234567.89);
    EXPECT_TRUE(std::isnan(readFloat("NaN")));
    EXPECT_EQ(readFloat("-Infinity"), -INFINITY);
    // Numerics beyond a double's range.
    EXPECT_EQ(readFloat("1e400"), INFINITY);
    EXPECT_EQ(readFloat("-1.5e400"), -INFINITY);
    EXPECT_EQ(readFloat("1e-400"), 0.0);
    // And what is sent back carries a point too.
    EXPECT_EQ(toWireText(QVariant(32.5)).value(), "32.5");
}
