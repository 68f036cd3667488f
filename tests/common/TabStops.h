#pragma once

// The widgets Tab visits in a window, in the order it visits them.

#include <QList>
#include <QWidget>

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
