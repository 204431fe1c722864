#pragma once
#include "ReceiveLog.h"

#include <QFont>
#include <QTextOption>

class QPlainTextEdit;

// Lines as the receive area lays them out: its document's font, options and
// text width, the same QTextLayout rules the area itself uses.
class CReceiveMeasure final : public CLineMeasure {
public:
    explicit CReceiveMeasure(QPlainTextEdit *edit);

    std::vector<int> LineStarts(QStringView paragraph) override;
    int SureFitChars() override;
    int HexPairsPerLine() override;

private:
    QPlainTextEdit *m_edit;
    // What the figures below were worked out for.
    QFont m_font;
    qreal m_width = -1;
    int m_sureFit = 0;
    int m_pairsPerLine = 0;

    qreal LineWidth() const;
    void Refresh();
    std::vector<int> Layout(QStringView paragraph, qreal width) const;
};
