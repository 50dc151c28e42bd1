/*
 * Checks the widget styling helpers by drawing widgets on the offscreen platform and reading back
 * pixels, palettes and fonts. A pressed button's caption turns tomato only while it is down,
 * whether it has an inherited palette, its own style sheet or its own palette, and once up it
 * looks exactly as before. Title and supplier labels get bold fonts and fixed colours. The header
 * helper also shows the supplier as plain text, reads the name again on each show, and keeps the
 * label at its distance from the right edge.
 */
#include "widgets/style.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace brevant;

namespace {

// Compares rgb() values, which drop alpha, and counts only exact matches.
int pixelsOf(const QImage &image, QColor colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y).rgb() == colour.rgb();
    return count;
}

// A button's own style sheet or palette is what it shows again once up; only
// the caption is tomato, and only while the button is down.
TEST(Style, PressedButtonCaptionTurnsTomato)
{
    const QColor tomato = QColor::fromString(QLatin1String(widgets::kTomato));
    const QColor blue(0x10, 0x20, 0xC0);
    const struct {
        const char *name;
        const char *sheet;
        bool ownPalette;
    } cases[] = {
        {"inherited palette", "", false},
        {"own style sheet", "QPushButton { min-width: 90px; }", false},
        {"own palette", "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QPushButton button(QStringLiteral("LLLL IIII"));
        button.setStyleSheet(QLatin1String(c.sheet));
        if (c.ownPalette) {
            QPalette palette = button.palette();
            palette.setColor(QPalette::ButtonText, blue);
            button.setPalette(palette);
        }
        widgets::setPressedTomato(&button);
        // Applying the helper must not change the style sheet, so the tomato caption has to come
        // from somewhere other than added style rules.
        widgets::setPressedTomato(&button); // applying twice changes nothing
        EXPECT_EQ(button.styleSheet(), QLatin1String(c.sheet));

        QFont font = button.font();
        // A large caption covers enough pixels for the tomato count to be clear.
        font.setPointSize(24);
        button.setFont(font);
        button.resize(200, 60);
        button.show();
        // grab() gives a meaningful image only after the window has been exposed on the offscreen
        // platform.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
        const QImage up = button.grab().toImage();
        EXPECT_EQ(pixelsOf(up, tomato), 0);
        button.setDown(true);
        EXPECT_GT(pixelsOf(button.grab().toImage(), tomato), 0);
        button.setDown(false);
        // Exact image equality: releasing the button restores the look it had before it was
        // pressed.
        EXPECT_EQ(button.grab().toImage(), up) << "up again, it looks as before";
        // The helper must not mark a palette as the button's own when it had none.
        EXPECT_EQ(button.testAttribute(Qt::WA_SetPalette), c.ownPalette);
        EXPECT_EQ(button.palette().color(QPalette::ButtonText),
                  c.ownPalette ? blue : QApplication::palette(&button).color(QPalette::ButtonText));

        // Pressed and released by the mouse as well.
        QTest::mousePress(&button, Qt::LeftButton);
        EXPECT_GT(pixelsOf(button.grab().toImage(), tomato), 0);
        QTest::mouseRelease(&button, Qt::LeftButton);
        EXPECT_EQ(pixelsOf(button.grab().toImage(), tomato), 0);
    }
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

TEST(Style, HeaderShowsTheSupplierAsPlainTextEachTimeTheWindowShows)
{
    QWidget window;
    window.resize(400, 100);
    auto *title = new QLabel(QStringLiteral("Comenzi"), &window);
    auto *supplier = new QLabel(&window);
    // 400 - 200 - 180 leaves 20 to the right; after the resize to 600, 600 - 20 - 180 gives x =
    // 400.
    supplier->setGeometry(200, 8, 180, 22); // 20 from the right edge
    // The markup and ampersand must show literally, because the supplier label uses plain text.
    QString name = QStringLiteral("<b>Alfa</b> & Distribuție");
    widgets::styleHeader(&window, {title}, supplier, [&] { return name; });

    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(0xFF, 0x63, 0x47));
    EXPECT_EQ(supplier->palette().color(QPalette::WindowText), QColor(0x94, 0x00, 0xD3));
    EXPECT_EQ(supplier->textFormat(), Qt::PlainText);

    window.show();
    EXPECT_EQ(supplier->text(), name);
    window.hide();
    // Changed while the window is hidden, so the next show must call the callback again.
    name = QStringLiteral("Beta Construct");
    window.show();
    EXPECT_EQ(supplier->text(), name) << "read again on every show";

    window.resize(600, 100);
    EXPECT_EQ(supplier->geometry(), QRect(400, 8, 180, 22));
}

} // namespace
