#pragma once
// Local echo in the receive area, without widgets: how what went out is
// shown, and where the area holds it, so that the area's received text can be
// told from it.
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <vector>

class CEchoArea {
public:
    // What went out is shown (the receive area's menu, --echo).
    bool on = false;

    // At most this many bytes of one send are shown; the rest is counted.
    static constexpr qsizetype kShownBytes = 1024;
    // Before each line of what went out.
    static constexpr QStringView kMark = u"→ ";

    // The area's text for what went out, `shown` being its bytes as the area
    // shows them (hex pairs, or the text with its line ends): on lines of
    // their own, each after the mark; CR LF, CR and LF end a line, zero bytes
    // show nothing. `notShown` bytes more went out than `shown` holds.
    static QString Block(QStringView shown, bool atLineStart, qint64 notShown = 0);
    // "%02X " for each byte, as hex display shows received bytes.
    static QString HexPairs(QByteArrayView bytes);

    // The area's characters from `start` on, `length` of them, are echo.
    void Add(qsizetype start, qsizetype length);
    // The area changed at `position`: `removed` characters gave way to `added`
    // ones. Echo that was removed is gone; text put into echo is not echo.
    void Changed(qsizetype position, qsizetype removed, qsizetype added);
    void Clear() { m_ranges.clear(); }
    bool Empty() const { return m_ranges.empty(); }
    // The area's text without its echo.
    QString Strip(QStringView area) const;

private:
    struct Range {
        qsizetype start;
        qsizetype end;
    };
    std::vector<Range> m_ranges; // in order, none touching another
};
