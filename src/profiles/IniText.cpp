/*
 * Parses INI text line by line and rewrites one group of it in place. ReadLine sorts a single line
 * into its kind, and both ReadIni and UpdateIniGroup go through it, so reading and writing agree
 * on where a key, a group and a value begin and end. ReadIni gathers the results into sections and
 * problems; UpdateIniGroup copies the lines out again and swaps just the value bytes that
 * ReadValue located. The two Escape functions write what UnescapeKey, SectionName and ReadValue
 * undo, so a change on one side needs its match on the other.
 */
#include "IniText.h"

#include <QSet>

namespace profiles {

namespace {

// QSettings keeps its root keys under [General]; a group of that name is
// written [%General].
const QString kGeneral = QStringLiteral("General");

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Works on UTF-16 units: '\' gives '/', %XX a unit up to 0xFF and %UXXXX any unit. %E9 is thus
// U+00E9 itself, not a UTF-8 byte, and a character beyond U+FFFF comes as two %U escapes whose
// halves join up again in the string.
QString UnescapeKey(QByteArrayView raw)
{
    QString key;
    const QString text = QString::fromUtf8(raw);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\') {
            key += u'/';
        } else if (c == u'%' && i + 5 < text.size() && text.at(i + 1) == u'U') {
            bool ok = false;
            const uint code = text.mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                key += QChar(char16_t(code));
                // Skips the U and its four digits; the loop's own step passes the '%'.
                i += 5;
            } else {
                key += c;
            }
        } else if (c == u'%' && i + 2 < text.size()) {
            bool ok = false;
            const uint code = text.mid(i + 1, 2).toUInt(&ok, 16);
            if (ok) {
                key += QChar(char16_t(code));
                i += 2;
            } else {
                // A '%' without a hex number after it stays as text, and just that character is
                // consumed. SectionName relies on this: "Ge" is no hex number, so %General comes
                // through whole.
                key += c;
            }
        } else {
            key += c;
        }
    }
    return key;
}

// [General] gets the empty name, the same as the keys before any header, so the two count as one
// group; [%General] is a group really named General.
QString SectionName(QByteArrayView raw)
{
    const QString name = UnescapeKey(raw);
    if (name == kGeneral)
        return {};
    if (name == QLatin1Char('%') + kGeneral)
        return kGeneral;
    return name;
}

// One line as read: its kind and, for an entry, where its value stands in
// the line's bytes, so that an update replaces just that.
struct Line {
    enum class Kind { Blank, Comment, Header, Entry, Bad } kind = Kind::Blank;
    QString name; // the header's group or the entry's key
    QString value;
    // Both offsets count in the line without its line end, as Content returns it, and mean
    // something for an Entry only. valueEnd is one past the value's last byte, a closing quote
    // included.
    qsizetype valueStart = 0;
    qsizetype valueEnd = 0;
    QString problem;
};

// Starts from a fresh Line, so a bad line carries no key and no value range, even when ReadValue
// was given them.
Line Bad(const QString &problem)
{
    Line line;
    line.kind = Line::Kind::Bad;
    line.problem = problem;
    return line;
}

// A backslash escape at raw[i] (the backslash): the character it stands for
// appended to `out`, and the index after it; -1 for one that is cut off.
qsizetype Unescape(QByteArrayView raw, qsizetype i, QByteArray &out)
{
    ++i;
    if (i >= raw.size())
        return -1;
    const char c = raw[i];
    static constexpr std::pair<char, char> kSimple[] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                                                        {'r', '\r'}, {'t', '\t'}, {'v', '\v'}};
    for (const auto &[letter, control] : kSimple) {
        if (c == letter) {
            out += control;
            return i + 1;
        }
    }
    // The character goes in as UTF-8, because ReadValue decodes the whole of `out` as UTF-8 at the
    // end.
    const auto append = [&](char32_t code) { out += QString::fromUcs4(&code, 1).toUtf8(); };
    if (c == 'x') {
        char32_t code = 0;
        qsizetype j = i + 1;
        // Takes as many hex digits as follow: \x41 is 'A', but \x41b is U+041B, which
        // EscapeIniValue has to allow for. The limit on `code` ends the loop before the 32-bit
        // number can overflow.
        for (; j < raw.size() && HexValue(raw[j]) >= 0 && code < 0x110000; ++j)
            code = code * 16 + char32_t(HexValue(raw[j]));
        if (j == i + 1 || code >= 0x110000)
            return -1;
        append(code);
        return j;
    }
    if (c >= '0' && c <= '7') {
        char32_t code = 0;
        qsizetype j = i;
        // At most three octal digits: \1012 is 'A' (octal 101 is 65) and then a plain '2'.
        for (; j < raw.size() && j < i + 3 && raw[j] >= '0' && raw[j] <= '7'; ++j)
            code = code * 8 + char32_t(raw[j] - '0');
        append(code);
        return j;
    }
    out += c; // \" \\ \' \? and any other character stand for themselves
    return i + 1;
}

// The value after '=' at raw[from]: plain or quoted pieces up to the end of
// the line or an unquoted ';'.
Line ReadValue(QByteArrayView raw, qsizetype from, Line line)
{
    qsizetype i = from;
    while (i < raw.size() && IsBlank(raw[i]))
        ++i;
    // An empty value keeps both offsets here, so an update puts its text after the '=' and any
    // blanks.
    line.valueStart = line.valueEnd = i;
    QByteArray out;
    QByteArray blanks; // unquoted blanks, kept only when more of the value follows
    bool quoted = false;
    bool wasQuoted = false;
    while (i < raw.size()) {
        const char c = raw[i];
        if (!quoted && c == ';')
            break;
        if (!quoted && c == ',')
            return Bad(QStringLiteral("a list of values for '%1' where one is wanted (quote a value with a comma)")
                           .arg(line.name));
        if (!quoted && IsBlank(c)) {
            blanks += c;
            ++i;
            continue;
        }
        out += blanks;
        blanks.clear();
        if (c == '"') {
            quoted = !quoted;
            wasQuoted = true;
            ++i;
        } else if (c == '\\') {
            i = Unescape(raw, i, out);
            if (i < 0)
                return Bad(QStringLiteral("an escape cut off at the end of the line"));
        } else {
            out += c;
            ++i;
        }
        // Unquoted blanks never get this far, so trailing ones and a comment stay outside the
        // range. In "baud = 9600  ; fast" the value starts at 7 and ends before 11.
        line.valueEnd = i;
    }
    if (quoted)
        return Bad(QStringLiteral("a quoted value without its closing quote"));
    // Decoded in one go, since the bytes of a multi-byte character arrive one at a time.
    line.value = QString::fromUtf8(out);
    // QSettings writes a text starting with '@' as "@@"; other '@' values are
    // its typed values, which no setting here is.
    if (!wasQuoted || line.value.startsWith(QLatin1Char('@'))) {
        if (line.value.startsWith(QLatin1String("@@"))) {
            line.value.remove(0, 1);
        } else if (line.value.startsWith(QLatin1String("@String(")) && line.value.endsWith(QLatin1Char(')'))) {
            // "@String(" is 8 characters and the ')' one more: "@String(abc)" has 12, which leaves
            // 3 from index 8.
            line.value = line.value.mid(8, line.value.size() - 9);
        } else if (line.value.startsWith(QLatin1Char('@')) && line.value.contains(QLatin1Char('('))) {
            return Bad(QStringLiteral("a typed value for '%1' where text is wanted").arg(line.name));
        }
    }
    return line;
}

// Expects a line already passed through Content. `start` moves on instead of the view being cut,
// so that the offsets ReadValue stores count from the line's first byte, with any byte-order mark
// and indent included.
Line ReadLine(QByteArrayView raw)
{
    // A byte-order mark, as some editors write at the start, is no text.
    qsizetype start = raw.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (start < raw.size() && IsBlank(raw[start]))
        ++start;
    if (start == raw.size())
        return {};
    if (raw[start] == ';' || raw[start] == '#') {
        Line comment;
        comment.kind = Line::Kind::Comment;
        return comment;
    }
    if (raw[start] == '[') {
        const qsizetype close = raw.indexOf(']', start);
        if (close < 0)
            return Bad(QStringLiteral("a group header without its closing ']'"));
        qsizetype rest = close + 1;
        while (rest < raw.size() && IsBlank(raw[rest]))
            ++rest;
        if (rest < raw.size() && raw[rest] != ';' && raw[rest] != '#')
            return Bad(QStringLiteral("text after the group header"));
        Line header;
        header.kind = Line::Kind::Header;
        header.name = SectionName(raw.sliced(start + 1, close - start - 1).trimmed());
        // Tests the raw text and not header.name, because [General] also yields an empty name and
        // is valid.
        if (raw.sliced(start + 1, close - start - 1).trimmed().isEmpty())
            return Bad(QStringLiteral("a group header without a name"));
        return header;
    }
    // The first '=' splits the line, so a=b=c is the key a with the value b=c. A key that holds
    // '=' has to be written with %3D.
    const qsizetype equals = raw.indexOf('=', start);
    if (equals < 0)
        return Bad(QStringLiteral("neither [group], key=value nor a comment"));
    const QByteArrayView key = raw.sliced(start, equals - start).trimmed();
    if (key.isEmpty())
        return Bad(QStringLiteral("a value without a key"));
    Line entry;
    entry.kind = Line::Kind::Entry;
    entry.name = UnescapeKey(key);
    return ReadValue(raw, equals + 1, entry);
}

// The text's lines, each with its line end ("\n", "\r\n" or none at the end).
std::vector<QByteArrayView> SplitLines(const QByteArray &text)
{
    // The pieces cover the text without gaps, so joining them gives it back byte for byte, which
    // UpdateIniGroup builds on. They are views, so `text` must outlive them. Empty text gives no
    // lines, and a final "\n" starts no further one.
    std::vector<QByteArrayView> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf('\n', start);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        lines.push_back(QByteArrayView(text).sliced(start, next - start));
        start = next;
    }
    return lines;
}

// A line without its line end.
QByteArrayView Content(QByteArrayView line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace

// Duplicate keys are all kept; the caller decides which copy counts.
std::vector<IniEntry> IniDocument::Entries(const QString &name) const
{
    std::vector<IniEntry> entries;
    for (const IniSection &section : sections) {
        if (section.name == name)
            entries.insert(entries.end(), section.entries.begin(), section.entries.end());
    }
    return entries;
}

QStringList IniDocument::GroupNames() const
{
    QStringList names;
    for (const IniSection &section : sections) {
        if (section.line > 0 && !section.name.isEmpty() && !names.contains(section.name))
            names << section.name;
    }
    return names;
}

IniDocument ReadIni(const QByteArray &text)
{
    IniDocument document;
    document.sections.push_back({}); // the keys before any header
    int number = 0;
    for (const QByteArrayView raw : SplitLines(text)) {
        ++number;
        const Line line = ReadLine(Content(raw));
        switch (line.kind) {
        case Line::Kind::Blank:
        case Line::Kind::Comment:
            break;
        case Line::Kind::Header:
            document.sections.push_back({line.name, number, {}});
            break;
        case Line::Kind::Entry:
            // back() always exists: the unnamed section goes in first and is dropped, if empty,
            // only after the loop.
            document.sections.back().entries.push_back({line.name, line.value, number});
            break;
        case Line::Kind::Bad:
            document.problems.push_back({number, line.problem});
            break;
        }
    }
    if (document.sections.front().entries.empty())
        document.sections.erase(document.sections.begin());
    return document;
}

// Goes by UTF-16 unit: a space is %20, U+20AC is %U20AC, and '\' is %5C, since a bare one means
// '/'. With '=', ']' and ';' escaped too, a name cannot end its key or header early.
QString EscapeIniKey(const QString &key)
{
    if (key == kGeneral)
        return QLatin1Char('%') + kGeneral;
    QString out;
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        if (u == u'/')
            out += u'\\';
        else if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'
                 || u == u'-' || u == u'.')
            out += c;
        else if (u <= 0xFF)
            out += QStringLiteral("%%1").arg(uint(u), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += QStringLiteral("%U%1").arg(uint(u), 4, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString EscapeIniValue(const QString &value)
{
    QString out;
    // The reader drops unquoted blanks at both ends, so spaces there need quotes; a tab is written
    // as \t and does not.
    bool quote = value.startsWith(QLatin1Char(' ')) || value.endsWith(QLatin1Char(' '));
    // The loop writes the value's own '@' as well, giving the "@@" that ReadValue turns back into
    // one.
    if (value.startsWith(QLatin1Char('@')))
        out += u'@';
    bool hexBefore = false; // a \x escape just written: a hex digit after it is escaped too
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u == u';' || u == u',' || u == u'=')
            quote = true;
        // U+0001 followed by "ab" becomes \x1\x61\x62: hexBefore stays set, as \x61 would swallow
        // the 'b' too. The test against 0x80 keeps the cast from cutting a character such as
        // U+0141 down to 'A'.
        if (hexBefore && HexValue(char(u < 0x80 ? u : 0)) >= 0) {
            out += QStringLiteral("\\x%1").arg(uint(u), 0, 16);
            continue;
        }
        hexBefore = false;
        if (u == u'"' || u == u'\\') {
            out += u'\\';
            out += c;
        } else if (u == u'\n') {
            // A raw line break would split the entry over two lines.
            out += QLatin1String("\\n");
        } else if (u == u'\r') {
            out += QLatin1String("\\r");
        } else if (u == u'\t') {
            out += QLatin1String("\\t");
        } else if (u < 0x20 || u == 0x7F) {
            out += QStringLiteral("\\x%1").arg(uint(u), 0, 16);
            hexBefore = true;
        } else {
            out += c;
        }
    }
    return quote ? u'"' + out + u'"' : out;
}

QByteArray UpdateIniGroup(const QByteArray &text, const QString &group, const std::vector<IniChange> &changes)
{
    const std::vector<QByteArrayView> lines = SplitLines(text);
    // Added lines take the first line's ending; kept lines keep their own.
    const QByteArray newline = !lines.empty() && lines.front().endsWith("\r\n") ? "\r\n" : "\n";
    const auto entryText = [&](const QString &key, const QString &value) {
        return (EscapeIniKey(key) + u'=' + EscapeIniValue(value)).toUtf8();
    };
    const auto changeOf = [&](const QString &key) -> const IniChange * {
        for (const IniChange &change : changes) {
            if (change.first == key)
                return &change;
        }
        return nullptr;
    };

    std::vector<QByteArray> out;
    out.reserve(lines.size() + changes.size() + 2);
    QSet<QString> written;
    QString section; // the keys before any header are [General]'s
    bool inGroup = group.isEmpty();
    qsizetype insertAt = -1; // after this output line: the group's last key or its header
    for (const QByteArrayView raw : lines) {
        const Line line = ReadLine(Content(raw));
        if (line.kind == Line::Kind::Header) {
            section = line.name;
            inGroup = section == group;
            // out.size() is the index the header gets when it is pushed below. A later section of
            // the same group moves insertAt on, so new keys land in the last one.
            if (inGroup)
                insertAt = qsizetype(out.size());
        }
        const IniChange *change = inGroup && line.kind == Line::Kind::Entry ? changeOf(line.name) : nullptr;
        if (!change) {
            out.emplace_back(raw.toByteArray());
            if (inGroup && line.kind == Line::Kind::Entry)
                insertAt = qsizetype(out.size()) - 1;
            continue;
        }
        // The key's first line takes the new value; its other copies, which
        // would win over it, go.
        if (!change->second || written.contains(line.name))
            continue;
        written.insert(line.name);
        const QByteArrayView content = Content(raw);
        // "baud = 9600  ; fast" set to 115200 becomes "baud = 115200  ; fast", with its old line
        // end.
        QByteArray replaced = content.first(line.valueStart).toByteArray()
                              + EscapeIniValue(*change->second).toUtf8() + content.sliced(line.valueEnd).toByteArray()
                              + raw.sliced(content.size()).toByteArray();
        out.push_back(replaced);
        insertAt = qsizetype(out.size()) - 1;
    }

    QByteArray added;
    for (const IniChange &change : changes) {
        if (change.second && !written.contains(change.first))
            added += entryText(change.first, *change.second) + newline;
    }
    if (insertAt >= 0) {
        if (!added.isEmpty()) {
            // Without a line end here, the first added key would run on in this line. The insert
            // may move the pieces, so `before` must not be used after it.
            QByteArray &before = out[std::size_t(insertAt)];
            if (!before.endsWith('\n'))
                before += newline;
            out.insert(out.begin() + insertAt + 1, added);
        }
    } else if (!added.isEmpty() || !group.isEmpty()) {
        // A group of its own at the end, after a blank line.
        if (!out.empty()) {
            if (!out.back().endsWith('\n'))
                out.back() += newline;
            if (!Content(out.back()).trimmed().isEmpty())
                out.push_back(newline);
        }
        // A named group the text lacks gets its header even when no key is added under it.
        out.push_back('[' + EscapeIniKey(group).toUtf8() + ']' + newline + added);
    }
    QByteArray result;
    for (const QByteArray &piece : out)
        result += piece;
    return result;
}

} // namespace profiles
