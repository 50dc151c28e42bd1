#include "widgets/style.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace brevant;

namespace {

int pixelsOf(const QImage &image, QColor colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y).rgb() == colour.rgb();
    return count;
}

TEST(Style, PressedButtonCaptionTurnsTomato)
{
    QPushButton button(QStringLiteral("LLLL IIII"));
    button.setStyleSheet(QStringLiteral("QPushButton { min-width: 90px; }"));
    widgets::setPressedTomato(&button);
    widgets::setPressedTomato(&button); // applying twice adds nothing
    EXPECT_TRUE(button.styleSheet().startsWith(QLatin1String("QPushButton { min-width: 90px; }")));
    EXPECT_EQ(button.styleSheet().count(QLatin1String(":pressed")), 1);

    QFont font = button.font();
    font.setPointSize(24);
    button.setFont(font);
    button.resize(200, 60);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    const QColor tomato{QLatin1String(widgets::kTomato)};
    EXPECT_EQ(pixelsOf(button.grab().toImage(), tomato), 0);
    button.setDown(true);
    EXPECT_GT(pixelsOf(button.grab().toImage(), tomato), 0);
}

TEST(Style, TitleAndSupplierLabels)
{
    QLabel title, supplier;
    widgets::setTitleStyle(&title);
    widgets::setSupplierStyle(&supplier);

    EXPECT_TRUE(title.font().bold());
    EXPECT_EQ(title.palette().color(QPalette::WindowText), QColor(0xFF, 0x63, 0x47));

    EXPECT_TRUE(supplier.font().bold());
    EXPECT_EQ(supplier.palette().color(QPalette::WindowText), QColor(0x94, 0x00, 0xD3));
    EXPECT_EQ(supplier.alignment(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_FALSE(supplier.wordWrap());
}

} // namespace
