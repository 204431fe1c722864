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
    {1009, u"接收到的数据", 0},
    {1012, u"待发送数据区", 0},
    {1011, u"发送周期(ms)", 1051},
    {1027, u"保存数据", 0},
    {1031, u"选择发送文件", 0},
    {1059, u"总在最前", 0},
    {1000, u"串口", 1054},
    {1001, u"波特率", 1055},
    {1020, u"校验位", 1056},
    {1021, u"数据位", 1057},
    {1022, u"停止位", 1058},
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
