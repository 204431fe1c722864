#include "HyperLink.h"

#include <QLabel>

CHyperLink::CHyperLink() = default;
CHyperLink::~CHyperLink() = default;

bool CHyperLink::SubclassWindow(QWidget *control)
{
    auto *label = qobject_cast<QLabel *>(control);
    if (!label || m_control)
        return false;
    m_control = label;
    PreSubclassWindow();
    return true;
}

void CHyperLink::PreSubclassWindow()
{
    if (m_strTarget.isEmpty())
        m_strTarget = m_control->text();
    if (m_control->text().isEmpty())
        m_control->setText(m_strTarget);
    Q_ASSERT(!m_strTarget.isEmpty());
    ApplyFont();
    if (m_bHasCursor)
        m_control->setCursor(m_hHandCursor);
}

void CHyperLink::SetTarget(const QString &target)
{
    m_strTarget = target;
    if (m_control)
        m_control->setToolTip(target);
}

void CHyperLink::SetUnderlined(bool underlined)
{
    m_bUnderlined = underlined;
    if (m_control)
        ApplyFont();
}

void CHyperLink::SetHandCursor(const QCursor &cursor)
{
    m_hHandCursor = cursor;
    m_bHasCursor = true;
    if (m_control)
        m_control->setCursor(cursor);
}

void CHyperLink::ApplyFont()
{
    QFont font = m_control->font();
    font.setUnderline(m_bUnderlined);
    m_control->setFont(font);
}
