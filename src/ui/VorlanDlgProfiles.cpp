// Profiles: the window's settings saved to a group of vorlan.conf from the
// status line's menu or the window's menu, and the start-up switches a
// profile or the command line sets beyond the line settings.
#include "VorlanDlg.h"

#include "ControlIds.h"
#include "platform/FileNames.h"
#include "platform/PortNames.h"
#include "platform/SystemError.h"
#include "platform/gui/AppMessageBox.h"
#include "profiles/Profile.h"
#include "profiles/ProfileFile.h"

#include <QAction>
#include <QCheckBox>
#include <QInputDialog>
#include <QMenu>

#include <array>

namespace {

const QString kSaveDefault = QStringLiteral("保存设置为默认");
const QString kSaveAs = QStringLiteral("保存设置为配置…");

// The words the command line takes for the line end and the flow control.
QString LineEndWord(LineEnd end)
{
    switch (end) {
    case LineEnd::Lf:
        return QStringLiteral("lf");
    case LineEnd::Cr:
        return QStringLiteral("cr");
    case LineEnd::CrLf:
        break;
    }
    return QStringLiteral("crlf");
}

QString FlowWord(platform::FlowControl flow)
{
    switch (flow) {
    case platform::FlowControl::RtsCts:
        return QStringLiteral("rtscts");
    case platform::FlowControl::XonXoff:
        return QStringLiteral("xonxoff");
    case platform::FlowControl::None:
        break;
    }
    return QStringLiteral("none");
}

} // namespace

void CVorlanDlg::ApplyStartSwitches()
{
    const StartOptions &options = m_startOptions;
    if (options.hexDisplay)
        m_chkHexDisplay->setChecked(*options.hexDisplay);
    if (options.hexSend)
        m_chkHexSend->setChecked(*options.hexSend);
    if (options.autoClear)
        m_chkAutoClear->setChecked(*options.autoClear);
    // The field's change notification stores it, as a typed period.
    if (options.period)
        SetDlgItemText(IDC_SEND_PERIOD, QString::number(*options.period));
    if (options.onTop && !m_bStayOnTop)
        OnPushPin();
}

void CVorlanDlg::AddProfileMenuItems(QMenu *systemMenu)
{
    const auto add = [this](QMenu *menu) {
        QAction *separator = menu->addSeparator();
        QAction *saveDefault = menu->addAction(kSaveDefault);
        connect(saveDefault, &QAction::triggered, this, &CVorlanDlg::OnSaveProfileDefault);
        QAction *saveAs = menu->addAction(kSaveAs);
        connect(saveAs, &QAction::triggered, this, &CVorlanDlg::OnSaveProfileAs);
        return std::array<QAction *, 3>{separator, saveDefault, saveAs};
    };
    add(systemMenu);
    // The status line's menu is also a submenu of the window's menu, which
    // has these items of its own: there they are not repeated.
    const auto inStatusMenu = add(ModemMenu());
    connect(ModemMenu(), &QMenu::aboutToShow, this, [systemMenu, inStatusMenu] {
        for (QAction *action : inStatusMenu)
            action->setVisible(!systemMenu->isVisible());
    });
}

void CVorlanDlg::OnSaveProfileDefault()
{
    SaveProfile(profiles::kDefaultGroup);
}

void CVorlanDlg::OnSaveProfileAs()
{
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, kSaveAs.chopped(1), QStringLiteral("配置名称（启动时用 --profile 名称）："),
                              QLineEdit::Normal, QString(), &ok)
            .trimmed();
    if (ok && !name.isEmpty())
        SaveProfile(name);
}

bool CVorlanDlg::SaveProfile(const QString &group)
{
    const QString path = profiles::ProfilePath();
    if (const int error = profiles::SaveProfileGroup(path, group, ProfileValues())) {
        platform::AfxMessageBox(QStringLiteral("无法保存设置到 %1：%2")
                                    .arg(platform::DisplayName(path), platform::ChineseSystemText(error)));
        return false;
    }
    return true;
}

std::vector<std::pair<QString, std::optional<QString>>> CVorlanDlg::ProfileValues() const
{
    using profiles::BoolValue;
    std::vector<std::pair<QString, std::optional<QString>>> values;
    const auto set = [&](const char *key, const std::optional<QString> &value) {
        values.emplace_back(QLatin1String(key), value);
    };
    // The port chosen, as what it stands for now; a port that stands for
    // nothing leaves the profile's port as it is.
    const platform::PortTarget target = platform::ResolvePortTarget(unsigned(m_nPort));
    if (target.kind != platform::PortTarget::Kind::None)
        set("port", platform::DecodeName(QByteArray::fromStdString(target.path)));
    set("baud", QString::number(m_nBaud));
    set("parity", QString(QLatin1Char(m_cParity)));
    set("data-bits", QString::number(m_nDataBits));
    set("stop-bits", QString::number(m_nStopBits));
    set("flow", FlowWord(m_port.GetFlowControl()));
    set("line-end", LineEndWord(m_lineEnd));
    set("hex-display", BoolValue(m_chkHexDisplay->isChecked()));
    set("hex-send", BoolValue(m_chkHexSend->isChecked()));
    set("auto-clear", BoolValue(m_chkAutoClear->isChecked()));
    set("timestamps", BoolValue(m_bTimestamps));
    // Not recording: a start with this profile records nothing either.
    set("log", m_strRecordPath.isEmpty() ? std::nullopt : std::optional<QString>(m_strRecordPath));
    if (m_nSendPeriod >= 1 && m_nSendPeriod <= kHighestPeriod)
        set("period", QString::number(m_nSendPeriod));
    set("on-top", BoolValue(m_bStayOnTop));
    set("lower-dtr", BoolValue(m_startOptions.lowerDtr));
    set("lower-rts", BoolValue(m_startOptions.lowerRts));
    return values;
}
