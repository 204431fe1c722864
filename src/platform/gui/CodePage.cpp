/*
 * Converts text to and from the locale's character set, asking for its name on each call, so a
 * later setlocale takes effect.
 */
#include "platform/gui/CodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <clocale>
#include <langinfo.h>

namespace platform {

QByteArray CodePageName()
{
    // QCoreApplication has called setlocale(LC_ALL, ""); without one the
    // C locale reads ANSI_X3.4-1968, taken as UTF-8 below.
    const QByteArray name = nl_langinfo(CODESET);
    if (name.isEmpty() || name == "ANSI_X3.4-1968" || name == "ASCII")
        return "UTF-8";
    return name;
}

QByteArray ToAnsi(const QString &text)
{
    QStringEncoder encoder(CodePageName().constData());
    // Qt may have no converter for the name; both directions then fall back to UTF-8, so they
    // still match.
    if (!encoder.isValid())
        return text.toUtf8();
    return encoder.encode(text);
}

QString FromAnsi(const QByteArray &bytes)
{
    QStringDecoder decoder(CodePageName().constData());
    if (!decoder.isValid())
        return QString::fromUtf8(bytes);
    return decoder.decode(bytes);
}

qsizetype AnsiLength(const QString &text)
{
    // Encodes the whole text, so the length equals what ToAnsi yields.
    return ToAnsi(text).size();
}

} // namespace platform
