#pragma once

// The places Tab visits in a window, and what Escape does from each of them.

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QTest>
#include <QWidget>

#include <functional>

// The widgets Tab visits in `window`, in the order it visits them.
inline QList<QWidget*> TabStops(QWidget* window) {
    QList<QWidget*> stops;
    for (QWidget* next = window->nextInFocusChain(); next != window;
         next = next->nextInFocusChain()) {
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(window) &&
            next->isEnabled() && !stops.contains(next))
            stops << next;
    }
    return stops;
}

// A widget as a failure message names it: "btnOK (TPictureButton)".
inline std::string WidgetName(const QWidget* widget) {
    return (widget->objectName() + " (" + QString::fromLatin1(widget->metaObject()->className()) +
            ")")
        .toStdString();
}

// Escape leaves the window `open()` shows, as Cancel does, with the focus on `first` (given the
// window) and on each place Tab visits; the window is opened afresh for each.
inline void ExpectEscapeLeavesFromEveryStop(const std::function<QWidget*()>& open,
                                            const std::function<QWidget*(QWidget*)>& first) {
    const int stops = static_cast<int>(TabStops(open()).size());
    ASSERT_GT(stops, 3);
    for (int i = -1; i < stops; ++i) {
        QWidget* window = open();
        QWidget* focus = i < 0 ? first(window) : TabStops(window)[i];
        focus->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_FALSE(window->isVisible()) << WidgetName(focus);
        window->hide();
    }
}
