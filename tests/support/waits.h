#pragma once

// Presses "Anuleaza" on the wait window as a user would. The window shows
// after about a second of waiting and lets the program's events run
// meanwhile, so a timer set before the call fires inside the wait.

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace brevant::test {

// Presses it `ms` from now (once the window is up); the flag tells whether it was there to press.
inline std::shared_ptr<bool> pressAnuleazaAfter(int ms)
{
    auto pressed = std::make_shared<bool>(false);
    QTimer::singleShot(ms, [pressed] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() != u"WaitWindow" || !w->isVisible())
                continue;
            if (auto *button = w->findChild<QPushButton *>(QStringLiteral("btnCancel"))) {
                button->click();
                *pressed = true;
            }
        }
    });
    return pressed;
}

} // namespace brevant::test
