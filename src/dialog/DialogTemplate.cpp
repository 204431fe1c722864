/*
 * Builds a dialog's Qt widgets from its table of items and fills the combo boxes. CreateControls
 * takes the items one by one: CreateControl picks the widget by kind, Place turns dialog units
 * into pixels, and the styles common to the kinds are applied afterwards. The object name from
 * ControlName is what links this to ExecuteDlgInit, which looks the combo boxes up by it, so the
 * controls must exist before the initial items are added.
 */
#include "DialogTemplate.h"

#include "res/Resources.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace {

// True when at least one bit of `style` is set: a mask of several styles asks for either, not for
// all.
bool Has(std::uint32_t styles, std::uint32_t style)
{
    return (styles & style) != 0;
}

QWidget *CreateEdit(const DialogItem &item, QWidget *parent)
{
    const bool framed = Has(item.styles, ctl::Border | ctl::StaticEdge | ctl::ClientEdge);
    if (!Has(item.styles, ctl::Multiline)) {
        auto *edit = new QLineEdit(parent);
        edit->setFrame(framed);
        edit->setReadOnly(Has(item.styles, ctl::ReadOnly));
        return edit;
    }
    auto *edit = new QPlainTextEdit(parent);
    edit->setReadOnly(Has(item.styles, ctl::ReadOnly));
    // A multi-line edit that scrolls sideways keeps each line whole.
    edit->setLineWrapMode(Has(item.styles, ctl::AutoHScroll) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    edit->setVerticalScrollBarPolicy(Has(item.styles, ctl::VScroll) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves between the dialog's controls, as in every other control.
    edit->setTabChangesFocus(true);
    if (!framed)
        edit->setFrameShape(QFrame::NoFrame);
    return edit;
}

QWidget *CreateLabel(const DialogItem &item, QWidget *parent)
{
    auto *label = new QLabel(parent);
    if (item.kind == ControlKind::Icon) {
        // "#12" shows icon 12; text without the '#' leaves the label empty.
        if (item.text.startsWith(u'#'))
            label->setPixmap(res::IconPixmap(item.text.mid(1).toInt()));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    label->setText(item.text.toString());
    label->setAlignment(Qt::AlignLeft | (Has(item.styles, ctl::CenterImage) ? Qt::AlignVCenter : Qt::AlignTop));
    if (Has(item.styles, ctl::StaticEdge)) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setLineWidth(1);
    }
    return label;
}

QWidget *CreateCombo(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setEditable(false);
    return combo;
}

QWidget *CreateControl(const DialogItem &item, QWidget *parent)
{
    switch (item.kind) {
    case ControlKind::Edit:
        return CreateEdit(item, parent);
    case ControlKind::Static:
    case ControlKind::Icon:
        return CreateLabel(item, parent);
    case ControlKind::Button:
    case ControlKind::OwnerDraw: {
        auto *button = new QPushButton(item.text.toString(), parent);
        // Enter is the dialog's business (see CDialog), not the button's.
        button->setAutoDefault(false);
        button->setDefault(Has(item.styles, ctl::DefPushButton));
        return button;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(item.text.toString(), parent);
    case ControlKind::ComboBox:
        return CreateCombo(parent);
    case ControlKind::GroupBox:
        return new QGroupBox(item.text.toString(), parent);
    }
    // Each ControlKind has a case above; a new one needs its own, since CreateControls uses the
    // result at once.
    return nullptr;
}

bool IsTabStop(ControlKind kind)
{
    switch (kind) {
    case ControlKind::Edit:
    case ControlKind::Button:
    case ControlKind::CheckBox:
    case ControlKind::ComboBox:
    case ControlKind::OwnerDraw:
        return true;
    default:
        return false;
    }
}

// Also sets, for a combo box, how many rows its list shows, which is why it takes the widget.
QRect Place(const DialogItem &item, platform::BaseUnits units, QWidget *control)
{
    QRect rect = platform::MapDialogRect(QRect(item.x, item.y, item.cx, item.cy), units);
    if (auto *combo = qobject_cast<QComboBox *>(control)) {
        // The template gives the height of the open list; the closed box is
        // one line of the font high.
        const int closed = units.cy + 8;
        const int item = units.cy + 2;
        // With units.cy 16, closed is 24 and a row 18, so a height of 120 gives 96 / 18 = 5 rows;
        // a height too small for one row still gives 1.
        combo->setMaxVisibleItems(std::max(1, (rect.height() - closed) / item));
        rect.setHeight(closed);
    }
    return rect;
}

} // namespace

QString ControlName(int id)
{
    // Items that share an id, such as IDC_STATIC ("ctl-1"), share a name, so only a unique id
    // finds one certain control.
    return QStringLiteral("ctl%1").arg(id);
}

std::vector<QWidget *> CreateControls(QWidget *dialog, std::span<const DialogItem> items, platform::BaseUnits units)
{
    // Plain pointers: the dialog, as parent, owns the widgets.
    std::vector<QWidget *> controls;
    controls.reserve(items.size());
    for (const DialogItem &item : items) {
        // Qt's focus chain follows creation order, so this loop sets the tab order; lower() below
        // changes only the stacking.
        QWidget *control = CreateControl(item, dialog);
        control->setObjectName(ControlName(item.id));
        control->setGeometry(Place(item, units, control));
        control->setFocusPolicy(IsTabStop(item.kind) ? Qt::StrongFocus : Qt::NoFocus);
        if (auto *combo = qobject_cast<QComboBox *>(control); combo && Has(item.styles, ctl::DisableNoScroll))
            combo->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        control->setEnabled(!Has(item.styles, ctl::Disabled));
        // Passing false shows the control explicitly, which a child added to an already visible
        // dialog needs.
        control->setHidden(Has(item.styles, ctl::Hidden));
        // The first control is on top, the group boxes at the end of the
        // template lie below the controls they frame.
        control->lower();
        controls.push_back(control);
    }
    return controls;
}

void ExecuteDlgInit(QWidget *dialog, std::span<const DlgInitItem> init)
{
    // An id without a combo box directly under the dialog is skipped. The first item added to an
    // empty box becomes its current one.
    for (const DlgInitItem &item : init) {
        if (auto *combo = dialog->findChild<QComboBox *>(ControlName(item.id), Qt::FindDirectChildrenOnly))
            combo->addItem(item.text.toString());
    }
}
