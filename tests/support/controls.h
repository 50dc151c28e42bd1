#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QWidget>

namespace brevant::test {

// The control of `window` that bears `name`, the object name its form gives
// it. A test cannot go on without the control it drives, so a name the window
// does not have ends the run, naming what was looked for.
template <typename T = QWidget>
T *control(const QWidget *window, const char *name)
{
    T *found = window ? window->findChild<T *>(QLatin1String(name)) : nullptr;
    if (!found)
        qFatal("%s has no %s named %s", window ? qPrintable(window->objectName()) : "(no window)",
               T::staticMetaObject.className(), name);
    return found;
}

// A window's controls by object name, for tests that drive many of them:
// f.button("Button1")->click().
class Controls {
public:
    explicit Controls(const QWidget *window = nullptr) : window_(window) {}

    template <typename T = QWidget>
    T *get(const char *name) const
    {
        return control<T>(window_, name);
    }
    QWidget *widget(const char *name) const { return get<QWidget>(name); }
    QPushButton *button(const char *name) const { return get<QPushButton>(name); }
    QLineEdit *edit(const char *name) const { return get<QLineEdit>(name); }
    QLabel *label(const char *name) const { return get<QLabel>(name); }
    QTableView *grid(const char *name) const { return get<QTableView>(name); }

private:
    const QWidget *window_;
};

} // namespace brevant::test
