#pragma once
#include <QPoint>
#include <QtGlobal>

class QMouseEvent;

// Tells the second press of a double click from a new single press, by the
// desktop's double-click time and drag distance; a third press starts afresh.
class CDoubleClickPresses {
public:
    bool IsSecondPress(const QMouseEvent &event);

private:
    quint64 m_lastPressTime = 0;
    QPoint m_lastPressPos;
    bool m_bLastPressCounted = false;
};
