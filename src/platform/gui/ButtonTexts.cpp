/*
 * Puts fixed Chinese labels on the buttons of message boxes and on the labels of file dialogs.
 * Both functions look at the dialog as it is when called, so it must be set up first.
 */
#include "platform/gui/ButtonTexts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

void SetChineseButtonTexts(QMessageBox &box)
{
    // As Qt's own Chinese translation words them.
    static const struct {
        QMessageBox::StandardButton button;
        const char16_t *text;
    } texts[] = {
        {QMessageBox::Ok, u"确定"},
        {QMessageBox::Cancel, u"取消"},
        {QMessageBox::Yes, u"是(&Y)"},
        {QMessageBox::No, u"否(&N)"},
    };
    for (const auto &entry : texts) {
        // Null for a button the box does not have, so buttons added later keep Qt's text.
        if (QAbstractButton *button = box.button(entry.button))
            button->setText(QString::fromUtf16(entry.text));
    }
}

void SetChineseButtonTexts(QFileDialog &dialog)
{
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("查找范围："));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名称："));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));
    // The directory mode is tested first, so a folder dialog reads 选择 even when its accept mode is
    // AcceptSave.
    dialog.setLabelText(QFileDialog::Accept, dialog.fileMode() == QFileDialog::Directory  ? QStringLiteral("选择")
                                             : dialog.acceptMode() == QFileDialog::AcceptSave ? QStringLiteral("保存(&S)")
                                                                                             : QStringLiteral("打开(&O)"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
}

} // namespace platform
