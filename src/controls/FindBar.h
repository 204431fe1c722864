#pragma once
// The find bar under a text area: what to look for (a text or a regular
// expression, with or without case), next and previous, and how many matches
// there are. It finds nothing itself; its owner does, told by its signals.
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

class CFindBar : public QWidget {
    Q_OBJECT

public:
    explicit CFindBar(QWidget *parent);

    QString Pattern() const;
    bool Regex() const;
    bool MatchCase() const;
    // "N 个匹配", or that the regular expression is none.
    void ShowCount(int matches, bool valid);
    // Shown, with the field focused and its text selected.
    void Open();

    // The keys of the bar, wherever they are pressed: true for those it took
    // (Enter, Shift+Enter, F3, Shift+F3, Escape).
    bool TakeKey(int key, Qt::KeyboardModifiers modifiers);

signals:
    void PatternChanged();
    void FindNext();
    void FindPrevious();
    // Escape or the close button: the bar has hidden itself.
    void Closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Close();

    QLineEdit *m_text = nullptr;
    QCheckBox *m_regex = nullptr;
    QCheckBox *m_case = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QLabel *m_count = nullptr;
    QToolButton *m_close = nullptr;
};
