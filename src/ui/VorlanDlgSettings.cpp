// The terminal window's port settings: closing and reopening the port, and
// the five lists of line settings. Each change takes the one road for opening
// (VorlanDlgOpen.cpp), which shows the outcome.
#include "VorlanDlg.h"
#include "VorlanDlgTransfer.h"

#include "BaudRates.h"
#include "LineChoices.h"
#include "StatusTexts.h"
#include "platform/FileNames.h"
#include "platform/PortNames.h"
#include "platform/gui/AppMessageBox.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <array>
#include <optional>

namespace {

// The value at the list's selected position.
template <class T, std::size_t N>
T ValueAt(const std::array<LineChoice<T>, N> &choices, const QComboBox *combo)
{
    const int position = combo->currentIndex();
    Q_ASSERT(position >= 0 && static_cast<std::size_t>(position) < N);
    return choices[static_cast<std::size_t>(qBound(0, position, int(N) - 1))].value;
}

// Selects the item of `value` in the list and returns the value; unset or
// not in the list, the list and `current` stay as they are.
template <class T, std::size_t N>
T Select(const std::array<LineChoice<T>, N> &choices, QComboBox *combo, const std::optional<T> &value, T current)
{
    if (!value)
        return current;
    const auto found = std::find_if(choices.begin(), choices.end(),
                                    [&](const LineChoice<T> &choice) { return choice.value == *value; });
    Q_ASSERT(found != choices.end());
    if (found == choices.end())
        return current;
    combo->setCurrentIndex(static_cast<int>(found - choices.begin()));
    return *value;
}

// The rate at the list's selected position; past the table's, the item a
// start-up rate added, read from its text.
int BaudAt(const QComboBox *combo)
{
    const int position = combo->currentIndex();
    if (position >= 0 && static_cast<std::size_t>(position) < kBaudRates.size())
        return kBaudRates[static_cast<std::size_t>(position)];
    return combo->currentText().toInt();
}

// Selects the rate's item, adding it at the end of the list when there is
// none; unset, the list and `current` stay as they are.
int SelectBaud(QComboBox *combo, const std::optional<int> &rate, int current)
{
    if (!rate)
        return current;
    const QString text = QString::number(*rate);
    int position = combo->findText(text);
    if (position < 0) {
        combo->addItem(text);
        position = combo->count() - 1;
    }
    combo->setCurrentIndex(position);
    return *rate;
}

} // namespace

void CVorlanDlg::ApplyStartOptions()
{
    const StartOptions &options = m_startOptions;
    if (!options.port.isEmpty()) {
        platform::MapPort(1, platform::EncodeName(options.port).toStdString());
        m_bPortMapped = true;
    }
    // Shown in the lists as if chosen there; the window opens with them.
    m_nBaud = SelectBaud(m_comboBaud, options.baud, m_nBaud);
    m_cParity = Select(kParities, m_comboParity, options.parity, m_cParity);
    m_nDataBits = Select(kDataBits, m_comboDataBits, options.dataBits, m_nDataBits);
    m_nStopBits = Select(kStopBits, m_comboStopBits, options.stopBits, m_nStopBits);
    m_lineEnd = options.lineEnd;
    SetLowerAtOpen(options.lowerDtr, options.lowerRts);
    SetFlowControl(options.flow);
    SetTimestamps(options.timestamps);
    SetEcho(options.echo);
    // Before the port opens: the recording holds the session's first byte.
    // A file that cannot be recorded to is said once the window is up and
    // the port open, not before.
    if (QString failure; !options.log.isEmpty() && OpenRecording(options.log, &failure))
        PostMessageBox(failure);
    // Beside the window once it is up, not before it.
    if (options.plot)
        QMetaObject::invokeMethod(this, [this] { OnPlot(); }, Qt::QueuedConnection);
}

void CVorlanDlg::FitBaudText()
{
    // A rate of seven digits is wider than the list's field: its text
    // shrinks to fit rather than be cut (1500000 must not read 150000). The
    // other rates, and the items of the open list, keep the window's font.
    QStyleOptionComboBox option;
    option.initFrom(m_comboBaud);
    const int room = m_comboBaud->style()
                         ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, m_comboBaud)
                         .width();
    QFont shrunk = font();
    const int wide = QFontMetrics(shrunk).horizontalAdvance(m_comboBaud->currentText());
    if (room <= 0 || wide <= room) {
        m_comboBaud->setFont(QFont()); // the window's, inherited
        return;
    }
    const qreal scale = qreal(room) / wide;
    if (shrunk.pointSizeF() > 0)
        shrunk.setPointSizeF(shrunk.pointSizeF() * scale);
    else
        shrunk.setPixelSize(qMax(1, int(shrunk.pixelSize() * scale)));
    m_comboBaud->setFont(shrunk);
}

void CVorlanDlg::OnOpenClosePort()
{
    // While a transfer runs the button reads 停止: it ends the transfer and
    // leaves the port open.
    if (m_transfer && m_transfer->Cancel())
        return;
    // After a failed opening there is nothing to close: the button offers
    // to open, and its click opens.
    if (m_bOpenFailed)
        m_bPortClosed = true;
    m_bPortClosed = !m_bPortClosed;
    if (m_bPortClosed) {
        if (m_chkAutoSend->isChecked()) {
            // Periodic sending needs the port: it is switched off first.
            m_bPortClosed = !m_bPortClosed;
            platform::AfxMessageBox(QStringLiteral("请先关掉自动发送"));
            return;
        }
        EndReturnWatch();
        // The monitor thread closes the port as it ends, ending a file send
        // under way; a port server being connected to is given up at once.
        m_pendingOpening.reset();
        m_port.StopMonitor();
        EndFileSendUnfinished();
        m_staticStatus->setText(QString::fromUtf8(kStatusPortClosed));
        ShowPortPicture(false);
        ShowOpenCloseButton();
        return;
    }

    m_bOpenFailed = false;
    ShowOpenCloseButton();
    PortOpening reopen;
    reopen.failure = QStringLiteral("没有此串口或被占用");
    reopen.afterInitialise = [this](bool) { EndReturnWatch(); };
    OpenPortAndShow(reopen);
}

void CVorlanDlg::ApplyLineSettings(const char *openText, const char *closedText, const QString &failure)
{
    PortOpening change;
    change.openStatus = openText;
    change.heldStatus = closedText;
    change.failure = failure;
    // Re-initialising ends a file send under way: its write is not finished.
    change.whenReplaced = [this] { EndFileSendUnfinished(); };
    change.afterInitialise = [this](bool) { EndReturnWatch(); };
    OpenPortAndShow(change);
}

void CVorlanDlg::OnSelectPort()
{
    if (m_port.IsOpen())
        m_port.StopMonitor();
    m_nPort = m_comboPort->currentIndex() + 1;
    ApplyLineSettings(kStatusOpenSpaced, kStatusClosedSpaced, QStringLiteral("没有发现此串口或被占用"));
}

void CVorlanDlg::OnSelectBaud()
{
    m_nBaud = BaudAt(m_comboBaud);
    ApplyLineSettings(kStatusOpenSpaced, kStatusClosed, QStringLiteral("没有成功，请重试"));
}

void CVorlanDlg::OnSelectParity()
{
    m_cParity = ValueAt(kParities, m_comboParity);
    ApplyLineSettings(kStatusOpen, kStatusClosed, QStringLiteral("没有成功，请重试"));
}

void CVorlanDlg::OnSelectDataBits()
{
    m_nDataBits = ValueAt(kDataBits, m_comboDataBits);
    ApplyLineSettings(kStatusOpenLine, kStatusClosed, QStringLiteral("没有成功，请重试"));
}

void CVorlanDlg::OnSelectStopBits()
{
    m_nStopBits = ValueAt(kStopBits, m_comboStopBits);
    ApplyLineSettings(kStatusOpenLine, kStatusClosed, QStringLiteral("没有成功，请重试"));
}
