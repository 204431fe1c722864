/*
 * Builds the Chinese sentences for failed serial port calls, joining the system's text for the
 * error code with what to try next. EngineErrorNote picks its sentence by comparing the name of
 * the failed call and takes parts of it from Settings, RefusedValue and Reopen. The other three
 * notes each fill one fixed sentence. Nothing here keeps state.
 */
#include "CommErrorNotes.h"

#include "platform/SystemError.h"

namespace {

// Gives "9600,N,8,1", for example.
QString Settings(const LineSettings &s)
{
    return QStringLiteral("%1,%2,%3,%4").arg(s.baud).arg(QChar::fromLatin1(s.parity)).arg(s.dataBits).arg(s.stopBits);
}

// The settings text could not be taken: say which value, and the values the
// lists offer instead (the first one the line cannot take, in list order).
QString RefusedValue(const LineSettings &s)
{
    if (s.baud <= 0)
        return QStringLiteral("波特率 %1 不被支持，请在列表中选择一个波特率").arg(s.baud);
    if (s.parity != 'N' && s.parity != 'O' && s.parity != 'E')
        return QStringLiteral("校验位 %1 不被支持，请选择 NONE、ODD 或 EVEN").arg(QChar::fromLatin1(s.parity));
    // The list's two empty items, 3 and 4, are caught here; 5 passes.
    if (s.dataBits < 5 || s.dataBits > 8)
        return QStringLiteral("数据位 %1 不被支持，请选择 8、7 或 6").arg(s.dataBits);
    if (s.stopBits != 1 && s.stopBits != 2)
        return QStringLiteral("停止位 %1 不被支持，请选择 1 或 2").arg(s.stopBits);
    // Reached when each value alone is in range, so the whole setting is shown.
    return QStringLiteral("串口设置 %1 无效，请在列表中重新选择").arg(Settings(s));
}

// What to do about a step that should not fail on a working device.
QString Reopen()
{
    return QStringLiteral("请点击“关闭串口”，再点击“打开串口”；如果仍然失败，请重新插拔设备。");
}

} // namespace

QString EngineErrorNote(std::string_view function, int error, const LineSettings &settings)
{
    const QString why = platform::ChineseSystemText(error);
    // Explained by the settings alone; the system's text is not used.
    if (function == "BuildCommDCB()")
        return RefusedValue(settings);
    // Must come before the plain SetCommState() case, which would otherwise answer for a port
    // server too.
    if (function == "SetCommState()" && settings.remote)
        return QStringLiteral("端口服务器不接受设置 %1（%2）。请确认服务器支持 RFC 2217 的串口选项，"
                              "或改用 tcp:// 地址（线路设置只在本地）。")
            .arg(Settings(settings), why);
    if (function == "SetCommState()")
        return QStringLiteral("设备不接受设置 %1（%2）。请换一个波特率或其他设置后再试。").arg(Settings(settings), why);
    if (function == "GetCommState()")
        return QStringLiteral("读取串口的当前设置失败（%1）。").arg(why) + Reopen();
    if (function == "SetCommTimeouts()")
        return QStringLiteral("设置串口的超时失败（%1）。").arg(why) + Reopen();
    if (function == "SetCommMask()")
        return QStringLiteral("设置串口要报告的事件失败（%1）。").arg(why) + Reopen();
    if (function == "ReadFile()")
        return QStringLiteral("从串口读取数据失败（%1），部分数据可能已经丢失。请检查设备和连接；如果反复出现，"
                              "请关闭串口后重新打开。")
            .arg(why);
    if (function == "WriteFile()")
        return QStringLiteral("向串口发送数据失败（%1），数据可能没有全部发出。请检查设备和连接，然后重新发送。").arg(why);
    if (function == "WaitCommEvent()")
        return QStringLiteral("等待串口数据失败（%1）。").arg(why) + Reopen();
    // Any other name gets this general sentence, so the result is never empty.
    return QStringLiteral("串口操作失败（%1）。").arg(why) + Reopen();
}

QString ModemLineNote(const QString &line, bool up, int error)
{
    // The one call fills both places of %2, and a percent sign in the system's text is not taken
    // for a marker.
    return QStringLiteral("无法%1 %2（%3）。此设备或其驱动可能不支持控制 %2。")
        .arg(up ? QStringLiteral("升高") : QStringLiteral("降低"), line, platform::ChineseSystemText(error));
}

QString BreakNote(int error)
{
    return QStringLiteral("无法发送 Break（%1）。此设备或其驱动可能不支持 Break。").arg(platform::ChineseSystemText(error));
}

QString FlowControlNote(const QString &refused, const QString &kept, int error)
{
    return QStringLiteral("设备不接受流控“%1”（%2），流控仍为“%3”。").arg(refused, platform::ChineseSystemText(error), kept);
}
