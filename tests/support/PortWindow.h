#pragma once
// Fixture for tests that drive the terminal window against devices: COM1 and
// COM2 are pseudo-terminals (or absent), the window is real and headless, and
// every message box is recorded with the port picture shown when it came up.
#include "PtyDevice.h"

#include "ControlIds.h"
#include "Counters.h"
#include "VorlanDlg.h"
#include "platform/MessageBox.h"
#include "res/Resources.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

// The tooltip a widget gives when the pointer rests on it.
inline QString ToolTipOf(QWidget *widget)
{
    const QPoint at(1, 1);
    QHelpEvent event(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
    return widget->toolTip();
}

// A path that cannot exist, so that no real device is picked up either.
inline constexpr const char *kAbsentPort = "/nonexistent/ttyX";

class PortWindow {
public:
    struct Box {
        QString text;
        QString caption;
        QString picture; // "open", "closed" or "" when the box came up
        QString informativeText;
        std::uint32_t style = 0;
    };

    PortWindow()
    {
        // The counts of a fresh start of the program.
        g_counts.Reset();
        m_previous = platform::SetMessageBoxHandler([this](const platform::BoxRequest &request) {
            boxes.push_back({request.text, request.caption, m_dlg ? Picture() : QString(), request.informativeText,
                             request.style});
            if (onBox)
                onBox();
            return platform::IDOK;
        });
    }
    ~PortWindow()
    {
        m_dlg.reset();
        m_com1.reset();
        m_com2.reset();
        qunsetenv("VORLAN_COM1");
        qunsetenv("VORLAN_COM2");
        platform::SetMessageBoxHandler(m_previous);
    }

    std::vector<Box> boxes;
    std::function<void()> onBox; // runs inside each box, before it is answered
    // Set before Start: COM1 is this path instead of a pseudo-terminal of ours.
    QByteArray com1Path;
    // Set before Start: the command line's choices for the window.
    StartOptions startOptions;
    // Set before Start: runs once the devices are there and the window is
    // constructed, before it is created (and opens COM1).
    std::function<void(CVorlanDlg &)> beforeCreate;

    // COM1 and COM2 pseudo-terminals, or COM1 absent.
    [[nodiscard]] bool Start(bool com1Present = true)
    {
        if (!com1Path.isEmpty()) {
            qputenv("VORLAN_COM1", com1Path);
        } else if (com1Present) {
            m_com1.emplace(1);
            if (!m_com1->IsValid())
                return false;
        } else {
            qputenv("VORLAN_COM1", kAbsentPort);
        }
        m_com2.emplace(2);
        if (!m_com2->IsValid())
            return false;
        m_dlg = std::make_unique<CVorlanDlg>();
        m_dlg->SetStartOptions(startOptions);
        if (beforeCreate)
            beforeCreate(*m_dlg);
        m_dlg->Create();
        m_dlg->show();
        return QTest::qWaitForWindowActive(m_dlg.get());
    }

    CVorlanDlg &dlg() const { return *m_dlg; }
    PtyDevice &device(int com) { return com == 2 ? *m_com2 : *m_com1; }

    template <class T = QWidget>
    T *Ctl(int id) const
    {
        T *control = m_dlg->findChild<T *>(ControlName(id));
        Q_ASSERT(control);
        return control;
    }

    QString Picture() const
    {
        const QImage shown = Ctl<QLabel>(IDC_PORT_ICON)->pixmap().toImage();
        if (shown == res::IconPixmap(res::IDI_ICON_OPEN).toImage())
            return QStringLiteral("open");
        if (shown == res::IconPixmap(res::IDI_ICON_CLOSED).toImage())
            return QStringLiteral("closed");
        return {};
    }
    QString Status() const { return Ctl<QLabel>(IDC_STATUS)->text(); }
    QString SendCount() const { return Ctl<QLabel>(IDC_SEND_COUNT)->text(); }

    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const Box &box : boxes)
            texts << box.text;
        return texts;
    }

    // A selection made in a list the way a user makes it: open the list,
    // move to the item, press Enter.
    [[nodiscard]] bool Choose(int id, int index)
    {
        auto *combo = Ctl<QComboBox>(id);
        combo->showPopup();
        QAbstractItemView *view = combo->view();
        if (!QTest::qWaitFor([view] { return view->isVisible(); }))
            return false;
        view->setCurrentIndex(combo->model()->index(index, 0));
        QTest::keyClick(view, Qt::Key_Return);
        return !view->isVisible() && combo->currentIndex() == index;
    }

    // The context menu of a control, opened as a right click opens it (on
    // the viewport of an edit); null when none comes up.
    QMenu *ContextMenu(int id)
    {
        QWidget *target = Ctl(id);
        if (auto *area = qobject_cast<QAbstractScrollArea *>(target))
            target = area->viewport();
        const QPoint position(8, 8);
        QContextMenuEvent event(QContextMenuEvent::Mouse, position, target->mapToGlobal(position));
        QApplication::sendEvent(target, &event);
        QMenu *menu = nullptr;
        (void)QTest::qWaitFor([&menu] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); });
        return menu;
    }
    // The item of a menu with this text (an entry of a submenu as "MENU/ITEM").
    static QAction *MenuItem(QMenu *menu, const QString &path)
    {
        const QStringList names = path.split(u'/');
        QAction *found = nullptr;
        for (const QString &name : names) {
            if (!menu)
                return nullptr;
            found = nullptr;
            for (QAction *action : menu->actions()) {
                if (action->text() == name)
                    found = action;
            }
            if (!found)
                return nullptr;
            menu = found->menu();
        }
        return found;
    }

    void Click(int id) { QTest::mouseClick(Ctl(id), Qt::LeftButton); }
    // A wide check box is hit near its left edge, where its box is.
    void ClickCheckBox(int id)
    {
        QWidget *box = Ctl(id);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    }

    // Types into the send area: ASCII by key clicks, '\n' as Enter, other
    // characters one key event each (keyClicks takes ASCII only).
    void Type(int id, const QString &text)
    {
        QWidget *edit = Ctl(id);
        edit->setFocus();
        for (const QChar c : text) {
            if (c == u'\n')
                QTest::keyClick(edit, Qt::Key_Return);
            else if (c.unicode() < 0x80)
                QTest::keyClick(edit, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    // Replaces the text of the period edit as typed.
    void TypePeriod(const QString &text)
    {
        auto *edit = Ctl<QLineEdit>(IDC_SEND_PERIOD);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        Type(IDC_SEND_PERIOD, text);
    }

    // What the device receives within the deadline, until `count` bytes have
    // come. The window's events are served meanwhile: the monitor thread
    // hands every write's notification to the window before it writes again.
    QByteArray Received(int com, qsizetype count, int timeoutMs = 5000)
    {
        QByteArray out;
        const int master = device(com).master();
        (void)QTest::qWaitFor(
            [&] {
                char buffer[4096];
                ssize_t n;
                while ((n = ::read(master, buffer, sizeof buffer)) > 0)
                    out.append(buffer, n);
                return out.size() >= count;
            },
            timeoutMs);
        return out;
    }
    // Whatever the device receives within the time (for checking that nothing does).
    QByteArray Drain(int com, int timeoutMs) { return Received(com, std::numeric_limits<qsizetype>::max(), timeoutMs); }

private:
    std::optional<PtyDevice> m_com1;
    std::optional<PtyDevice> m_com2;
    std::unique_ptr<CVorlanDlg> m_dlg;
    platform::MessageBoxHandler m_previous;
};
