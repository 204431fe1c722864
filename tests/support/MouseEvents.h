#pragma once
// Mouse events sent straight to a widget with timestamps of the test's own,
// in the order the window system delivers them.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

// One left-button event at `at`; the button is held except on a release.
inline void SendLeftButton(QWidget *widget, QEvent::Type type, QPoint at, ulong time)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    event.setTimestamp(time);
    QApplication::sendEvent(widget, &event);
}

// A double click from `time` on: press, release, press, double click, release.
inline void SendDoubleClick(QWidget *widget, QPoint at, ulong time)
{
    SendLeftButton(widget, QEvent::MouseButtonPress, at, time);
    SendLeftButton(widget, QEvent::MouseButtonRelease, at, time + 60);
    SendLeftButton(widget, QEvent::MouseButtonPress, at, time + 150);
    SendLeftButton(widget, QEvent::MouseButtonDblClick, at, time + 150);
    SendLeftButton(widget, QEvent::MouseButtonRelease, at, time + 210);
}
