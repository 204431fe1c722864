#pragma once
// The receive area's context menu, opened and picked from as a user does.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

#include <algorithm>

enum class MenuBy { Mouse, MenuKey, ShiftF10 };
Q_DECLARE_METATYPE(MenuBy)

// Opens the menu of `area` and returns it once it is up (null if it never is).
inline QMenu *OpenReceiveMenu(QPlainTextEdit *area, MenuBy by = MenuBy::Mouse)
{
    switch (by) {
    case MenuBy::Mouse: {
        QWidget *viewport = area->viewport();
        const QPoint at(10, 10);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        break;
    }
    case MenuBy::MenuKey:
        area->setFocus();
        QTest::keyClick(area, Qt::Key_Menu);
        break;
    case MenuBy::ShiftF10:
        area->setFocus();
        QTest::keyClick(area, Qt::Key_F10, Qt::ShiftModifier);
        break;
    }
    if (!QTest::qWaitFor([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }))
        return nullptr;
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

// Picks the item of the menu of `area` with this text.
inline bool PickFromReceiveMenu(QPlainTextEdit *area, const QString &text)
{
    QMenu *menu = OpenReceiveMenu(area);
    if (!menu)
        return false;
    const QList<QAction *> actions = menu->actions();
    const auto found =
        std::find_if(actions.begin(), actions.end(), [&](QAction *action) { return action->text() == text; });
    if (found == actions.end())
        return false;
    menu->close();
    (*found)->trigger();
    return true;
}
