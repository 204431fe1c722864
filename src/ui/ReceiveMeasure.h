#pragma once
#include "ReceiveLog.h"

#include <QFont>
#include <QStringView>
#include <QTextOption>

#include <cstdint>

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
    // Advances in 64ths of a pixel, the unit the layout adds widths up in:
    // of the characters that break like letters in m_wordUnits (-1 for the
    // others), of every printable one in m_plainUnits (kNotPlain for the rest).
    std::int64_t m_wordUnits[128] = {};
    std::int64_t m_plainUnits[128] = {};
    qreal m_overhang[128] = {};         // how far each reaches past its advance
    std::int64_t m_oneLineUnits = 0;    // printable ASCII narrower than this fits
    qsizetype m_oneLineChars = 0;       // and no more characters than this can
    bool m_quickWrap = false;           // QuickLineStarts agrees with the layout
    bool m_quickStamps = false;         // also after a time stamp
    std::int64_t m_stampUnits = 0;      // "[00:00:00.000]" when all digits are as wide; else 0
    int m_pairsPerLine = 0;

    qreal LineWidth() const;
    std::vector<int> Layout(QStringView paragraph, qreal width) const;
    bool QuickLineStarts(QStringView paragraph, std::vector<int> *starts) const;
};
