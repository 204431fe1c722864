#pragma once
#include "ReceiveLog.h"

#include <QFont>
#include <QStringView>
#include <QTextOption>

class QPlainTextEdit;

// Lines as the receive area lays them out: its document's font, options and
// text width, the same QTextLayout rules the area itself uses.
class CReceiveMeasure final : public CLineMeasure {
public:
    explicit CReceiveMeasure(QPlainTextEdit *edit);

    // Takes the area's current font and width; call before measuring.
    void Refresh();

    std::vector<int> LineStarts(QStringView paragraph) override;
    bool SurelyOneLine(QStringView paragraph) override;
    int HexPairsPerLine() override;

private:
    QPlainTextEdit *m_edit;
    // What the figures below were worked out for.
    QFont m_font;
    qreal m_width = -1;
    qreal m_ascii[0x7F - 0x20] = {};   // advances of the printable ASCII characters
    qreal m_overhang[0x7F - 0x20] = {}; // how far each reaches past its advance
    qreal m_widest = 0;
    qreal m_oneLine = 0;                // printable ASCII narrower than this fits
    bool m_quickWrap = false;           // QuickLineStarts agrees with the layout
    bool m_quickStamps = false;         // also after a time stamp
    qreal m_stampWidth = 0;             // "[00:00:00.000]" when all digits are as wide; else 0
    int m_pairsPerLine = 0;

    qreal LineWidth() const;
    std::vector<int> Layout(QStringView paragraph, qreal width) const;
    bool QuickLineStarts(QStringView paragraph, std::vector<int> *starts) const;
};
