// The send area's context menu: the edit's own entries, then "换行符", the
// choice of what an Enter becomes on the line in plain-text sending.
#include "VorlanDlg.h"
#include "VorlanDlgCommands.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPlainTextEdit>

void CVorlanDlg::SetUpSendAreaMenu()
{
    m_lineEndChoices = new QActionGroup(this);
    m_lineEndChoices->setExclusive(true);
    const std::pair<const char *, LineEnd> choices[] = {
        {"CR LF", LineEnd::CrLf}, {"LF", LineEnd::Lf}, {"CR", LineEnd::Cr}};
    for (const auto &[text, end] : choices) {
        QAction *action = m_lineEndChoices->addAction(QString::fromLatin1(text));
        action->setCheckable(true);
        action->setData(static_cast<int>(end));
        connect(action, &QAction::triggered, this, [this, end = end] { m_lineEnd = end; });
    }
    SetLineEnd(m_lineEnd);
    m_editSend->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_editSend, &QWidget::customContextMenuRequested, this, &CVorlanDlg::OnSendAreaMenu);
}

void CVorlanDlg::OnSendAreaMenu(const QPoint &position)
{
    // The position is the viewport's, as the edit's own menu takes it.
    QMenu *menu = m_editSend->createStandardContextMenu(position);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_commands->AddToSendMenu(menu);
    menu->addSeparator();
    QMenu *lineEnds = menu->addMenu(QStringLiteral("换行符"));
    lineEnds->addActions(m_lineEndChoices->actions());
    menu->popup(m_editSend->viewport()->mapToGlobal(position));
}

void CVorlanDlg::SetLineEnd(LineEnd end)
{
    m_lineEnd = end;
    for (QAction *action : m_lineEndChoices->actions())
        action->setChecked(action->data().toInt() == static_cast<int>(end));
}
