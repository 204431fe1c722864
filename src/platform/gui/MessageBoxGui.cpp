#include "platform/gui/MessageBoxGui.h"

#include "platform/gui/ButtonTexts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QMessageBox>

namespace platform {

namespace {

QMessageBox::Icon IconOf(std::uint32_t style)
{
    switch (style & MB_ICONMASK) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons ButtonsOf(std::uint32_t style)
{
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNOCANCEL:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO:
        return QMessageBox::Yes | QMessageBox::No;
    default:
        return QMessageBox::Ok;
    }
}

int AnswerOf(int button)
{
    switch (button) {
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return IDOK;
    }
}

} // namespace

int ShowMessageBoxGui(const BoxRequest &request)
{
    QWidget *owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    QMessageBox box(IconOf(request.style), request.caption, request.text, ButtonsOf(request.style), owner);
    box.setWindowModality(Qt::ApplicationModal);
    SetChineseButtonTexts(box);
    // The buttons carry their text only. Desktop themes give each button of
    // each box icons of its own, and the style's pixmap cache would keep what
    // every one of them drew long after its box has gone.
    for (QAbstractButton *button : box.buttons())
        button->setIcon(QIcon());
    if (!request.informativeText.isEmpty())
        box.setInformativeText(request.informativeText);
    return AnswerOf(box.exec());
}

} // namespace platform
