// The terminal window's port settings: closing and reopening the port, the
// five lists of line settings, the port picture and the status line.
#include "VorlanDlg.h"

#include "BaudRates.h"
#include "StatusTexts.h"
#include "platform/gui/AppMessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <array>

namespace {

constexpr std::array kParities{'N', 'O', 'E'};
// The two empty items at the end give 3 and 4, their own positions: the
// engine then reports that the line cannot take them.
constexpr std::array kDataBits{8, 7, 6, 3, 4};
constexpr std::array kStopBits{1, 2};

// The value at the list's selected position.
template <class T, std::size_t N>
T ValueAt(const std::array<T, N> &values, const QComboBox *combo)
{
    const int position = combo->currentIndex();
    Q_ASSERT(position >= 0 && static_cast<std::size_t>(position) < N);
    return values[static_cast<std::size_t>(qBound(0, position, int(N) - 1))];
}

} // namespace

QString CVorlanDlg::StatusText(const char *format) const
{
    return QString::asprintf(format, m_nPort, m_nBaud, m_cParity, m_nDataBits, m_nStopBits);
}

void CVorlanDlg::ShowPortPicture(bool open)
{
    m_iconPort->setPixmap(open ? m_hIconOpen : m_hIconClosed);
    m_bPortShownOpen = open;
    RefreshModemMenu();
}

void CVorlanDlg::OnOpenClosePort()
{
    m_bPortClosed = !m_bPortClosed;
    if (m_bPortClosed) {
        if (m_chkAutoSend->isChecked()) {
            // Periodic sending needs the port: it is switched off first.
            m_bPortClosed = !m_bPortClosed;
            platform::AfxMessageBox(QStringLiteral("请先关掉自动发送"));
            return;
        }
        m_btnOpenClose->setText(QStringLiteral("打开串口"));
        EndReturnWatch();
        // The monitor thread closes the port as it ends, ending a file send
        // under way.
        m_port.StopMonitor();
        EndFileSendUnfinished();
        m_staticStatus->setText(QString::fromUtf8(kStatusPortClosed));
        ShowPortPicture(false);
        return;
    }

    m_btnOpenClose->setText(QStringLiteral("关闭串口"));
    PortOpening reopen;
    reopen.failure = QStringLiteral("没有此串口或被占用");
    reopen.afterInitialise = [this](bool) { EndReturnWatch(); };
    OpenPortAndShow(reopen);
}

void CVorlanDlg::ApplyLineSettings(const char *openText, const char *closedText, const QString &failure,
                                   FailureOrder order)
{
    PortOpening change;
    change.openStatus = openText;
    change.heldStatus = closedText;
    change.failure = failure;
    change.order = order;
    // The settings chosen stay stored; the status line keeps its text.
    change.blankStatusOnFailure = false;
    // Re-initialising ends a file send under way: its write is not finished.
    change.afterInitialise = [this](bool) {
        EndFileSendUnfinished();
        EndReturnWatch();
    };
    OpenPortAndShow(change);
}

void CVorlanDlg::OnSelectPort()
{
    if (m_port.m_hComm.load() != nullptr)
        m_port.StopMonitor();
    m_nPort = m_comboPort->currentIndex() + 1;
    ApplyLineSettings(kStatusOpenSpaced, kStatusClosedSpaced, QStringLiteral("没有发现此串口或被占用"),
                      FailureOrder::PictureFirst);
}

void CVorlanDlg::OnSelectBaud()
{
    m_nBaud = ValueAt(kBaudRates, m_comboBaud);
    ApplyLineSettings(kStatusOpenSpaced, kStatusClosed, QStringLiteral("没有成功，请重试"), FailureOrder::MessageFirst);
}

void CVorlanDlg::OnSelectParity()
{
    m_cParity = ValueAt(kParities, m_comboParity);
    ApplyLineSettings(kStatusOpen, kStatusClosed, QStringLiteral("没有成功，请重试"), FailureOrder::MessageFirst);
}

void CVorlanDlg::OnSelectDataBits()
{
    m_nDataBits = ValueAt(kDataBits, m_comboDataBits);
    ApplyLineSettings(kStatusOpenLine, kStatusClosed, QStringLiteral("没有成功，请重试"), FailureOrder::MessageFirst);
}

void CVorlanDlg::OnSelectStopBits()
{
    m_nStopBits = ValueAt(kStopBits, m_comboStopBits);
    ApplyLineSettings(kStatusOpenLine, kStatusClosed, QStringLiteral("没有成功，请重试"), FailureOrder::MessageFirst);
}
