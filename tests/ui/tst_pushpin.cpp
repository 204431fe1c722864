// The push pin: its two pictures in the palette's colours, its size, the
// click that pins and unpins the window (stay on top without re-creating the
// native window), pressed and double-clicked.
#include "MouseEvents.h"
#include "PortWindow.h"

#include "ControlIds.h"
#include "VorlanDlg.h"
#include "controls/PushPin.h"
#include "res/Resources.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <memory>

namespace {

// The resource bitmap with grey 128 and grey 192 in the palette's colours.
QImage Mapped(int id)
{
    const QPalette palette = QApplication::palette();
    QImage image = res::Bitmap(id).toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == qRgb(128, 128, 128))
                image.setPixel(x, y, palette.color(QPalette::Dark).rgb());
            else if (image.pixel(x, y) == qRgb(192, 192, 192))
                image.setPixel(x, y, palette.color(QPalette::Button).rgb());
        }
    }
    return image;
}

} // namespace

class TestPushPin : public QObject {
    Q_OBJECT

    std::unique_ptr<PortWindow> m_w;

    [[nodiscard]] bool StartWindow()
    {
        m_w = std::make_unique<PortWindow>();
        return m_w->Start();
    }

    QPushButton *Pin() const { return m_w->Ctl<QPushButton>(IDC_PIN); }

    // What the button shows on screen.
    QImage Shown() const { return Pin()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    bool OnTop() const
    {
        return m_w->dlg().windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint)
            && m_w->dlg().windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    }
    bool NotOnTop() const
    {
        return !m_w->dlg().windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint)
            && !m_w->dlg().windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    }

private slots:
    void cleanup() { m_w.reset(); }

    // 16 x 15 whatever the template says, at the template's place; pin from
    // the side, the window not on top.
    void atStart()
    {
        QVERIFY(StartWindow());
        QCOMPARE(Pin()->size(), QSize(16, 15));
        QCOMPARE(Pin()->pos(), platform::MapDialogRect(QRect(2, 266, 10, 10), m_w->dlg().GetBaseUnits()).topLeft());
        QCOMPARE(Shown(), Mapped(res::IDB_PIN_UNPUSHED));
        QVERIFY(NotOnTop());
        QVERIFY(Pin()->focusPolicy() & Qt::TabFocus);
    }

    // Each click flips the picture and the stay-on-top state together; the
    // native window stays the same one.
    void clicksToggle()
    {
        QVERIFY(StartWindow());
        const WId id = m_w->dlg().winId();
        const QWindow *handle = m_w->dlg().windowHandle();
        QTest::mouseClick(Pin(), Qt::LeftButton);
        QCOMPARE(Shown(), Mapped(res::IDB_PIN_PUSHED));
        QVERIFY(OnTop());
        QTest::mouseClick(Pin(), Qt::LeftButton);
        QCOMPARE(Shown(), Mapped(res::IDB_PIN_UNPUSHED));
        QVERIFY(NotOnTop());
        QCOMPARE(m_w->dlg().winId(), id);
        QCOMPARE(m_w->dlg().windowHandle(), handle);
        QVERIFY(m_w->dlg().isVisible());
        // Space on the focused pin is a click too.
        Pin()->setFocus();
        QTest::keyClick(Pin(), Qt::Key_Space);
        QVERIFY(OnTop());
        QCOMPARE(Shown(), Mapped(res::IDB_PIN_PUSHED));
    }

    // Screen readers read the state as a check box's: checked while pinned,
    // whether a click or the keyboard changed it.
    void stateForScreenReaders()
    {
        QVERIFY(StartWindow());
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(Pin());
        QVERIFY(reader);
        QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("总在最前"));
        QCOMPARE(reader->role(), QAccessible::CheckBox);
        QVERIFY(reader->state().checkable);
        QVERIFY(!reader->state().checked);
        QTest::mouseClick(Pin(), Qt::LeftButton);
        QVERIFY(OnTop());
        QVERIFY(reader->state().checked);
        QTest::mouseClick(Pin(), Qt::LeftButton);
        QVERIFY(NotOnTop());
        QVERIFY(!reader->state().checked);
        Pin()->setFocus();
        QTest::keyClick(Pin(), Qt::Key_Space);
        QVERIFY(OnTop());
        QVERIFY(reader->state().checked);
        QCOMPARE(Shown(), Mapped(res::IDB_PIN_PUSHED));
    }

    // Held down, the picture stays (no pressed look, no focus frame); it
    // changes when the click is complete.
    void pressedLooksTheSame()
    {
        QVERIFY(StartWindow());
        Pin()->setFocus();
        QTest::mousePress(Pin(), Qt::LeftButton);
        QVERIFY(Pin()->isDown());
        QCOMPARE(Shown(), Mapped(res::IDB_PIN_UNPUSHED));
        QVERIFY(NotOnTop());
        QTest::mouseRelease(Pin(), Qt::LeftButton);
        QCOMPARE(Shown(), Mapped(res::IDB_PIN_PUSHED));
        QVERIFY(OnTop());
    }

    // The second click of a double click is not a click: the events of a
    // double click as the window system delivers them (press, release, press,
    // double click, release), then a single click later.
    void doubleClickTogglesOnce()
    {
        QVERIFY(StartWindow());
        const QPoint at(4, 4);
        const ulong t = 100000;
        SendDoubleClick(Pin(), at, t);
        QVERIFY(OnTop());
        QCOMPARE(Shown(), Mapped(res::IDB_PIN_PUSHED));
        SendLeftButton(Pin(), QEvent::MouseButtonPress, at, t + 5000);
        SendLeftButton(Pin(), QEvent::MouseButtonRelease, at, t + 5060);
        QVERIFY(NotOnTop());
    }

    // The pictures use the palette of the moment they are loaded.
    void paletteColours()
    {
        const QPalette old = QApplication::palette();
        QPalette changed = old;
        changed.setColor(QPalette::Dark, QColor(10, 20, 30));
        changed.setColor(QPalette::Button, QColor(200, 210, 220));
        QApplication::setPalette(changed);
        CPushPin pin;
        QApplication::setPalette(old);
        const QImage image = pin.CurrentPicture().toImage();
        QCOMPARE(image.size(), QSize(16, 15));
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                colours.insert(image.pixel(x, y) | 0xFF000000);
        QCOMPARE(colours, (QSet<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(10, 20, 30), qRgb(200, 210, 220)}));
        pin.SetPinState(true);
        QVERIFY(pin.IsPinned());
        pin.TogglePin();
        QVERIFY(!pin.IsPinned());
    }
};

QTEST_MAIN(TestPushPin)
#include "tst_pushpin.moc"
