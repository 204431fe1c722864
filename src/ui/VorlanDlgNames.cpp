// Names for screen readers of the controls that show no text of their own.
#include "VorlanDlg.h"

#include <QLabel>

namespace {

struct ReaderName {
    int id;
    const char16_t *name;
    int labelId; // the label beside the control, 0 for none
};

// The text of the label or frame beside each control, without blanks and
// colons. The path fields take the button they belong to, the pin what it
// does (nothing labels it).
constexpr ReaderName kNames[] = {
    {IDC_RECEIVE_AREA, u"接收到的数据", 0},
    {IDC_SEND_AREA, u"待发送数据区", 0},
    {IDC_SEND_PERIOD, u"发送周期(ms)", IDC_SEND_PERIOD_LABEL},
    {IDC_SAVE_PATH, u"保存数据", 0},
    {IDC_SEND_FILE_PATH, u"选择发送文件", 0},
    {IDC_PIN, u"总在最前", 0},
    {IDC_PORT, u"串口", IDC_PORT_LABEL},
    {IDC_BAUD, u"波特率", IDC_BAUD_LABEL},
    {IDC_PARITY, u"校验位", IDC_PARITY_LABEL},
    {IDC_DATA_BITS, u"数据位", IDC_DATA_BITS_LABEL},
    {IDC_STOP_BITS, u"停止位", IDC_STOP_BITS_LABEL},
};

} // namespace

void CVorlanDlg::NameControlsForScreenReaders()
{
    for (const ReaderName &control : kNames) {
        QWidget *widget = GetDlgItem(control.id);
        widget->setAccessibleName(QString::fromUtf16(control.name));
        // A list's name as the reader speaks it on Linux is its value; the
        // label it is labelled by comes from the label's buddy.
        if (control.labelId != 0)
            qobject_cast<QLabel *>(GetDlgItem(control.labelId))->setBuddy(widget);
    }
}
