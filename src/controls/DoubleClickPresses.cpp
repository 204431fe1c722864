/*
 * Judges each press against the one before it by time and distance, keeping that press as its
 * state.
 */
#include "DoubleClickPresses.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

bool CDoubleClickPresses::IsSecondPress(const QMouseEvent &event)
{
    const quint64 time = event.timestamp();
    const QPoint pos = event.position().toPoint();
    const bool second = m_bLastPressCounted
        && time - m_lastPressTime < quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval())
        && (pos - m_lastPressPos).manhattanLength() < QGuiApplication::styleHints()->startDragDistance();
    m_lastPressTime = time;
    m_lastPressPos = pos;
    // At 0, 200 and 350 ms with a 400 ms interval: single, second, single.
    m_bLastPressCounted = !second;
    return second;
}
