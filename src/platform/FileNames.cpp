/*
 * Carries file names between the system's bytes and Qt's text, and does its folder work on the
 * bytes. Decoding takes well-formed UTF-8 as characters and gives each other byte a code unit of
 * its own; encoding comes before each system call that takes a name. Paths in which Qt has already
 * lost bytes are mended by reading the folders they pass through. Making a chain of folders climbs
 * to one that exists, then creates the rest on the way back down.
 */
#include "platform/FileNames.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char16_t kEscapeBase = 0xDC00; // U+DC80..U+DCFF: bytes 0x80..0xFF

// The length of the well-formed UTF-8 sequence at data[0] (its shortest
// form, no surrogate, at most U+10FFFF), or 0.
int SequenceLength(const unsigned char *data, qsizetype left, char32_t *code)
{
    const unsigned char lead = data[0];
    if (lead < 0x80) {
        *code = lead;
        return 1;
    }
    // The lead byte gives the length and the top bits of the value; lowest is the smallest value
    // that needs that length.
    int length = 0;
    char32_t value = 0;
    char32_t lowest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        lowest = 0x10000;
    } else {
        return 0;
    }
    // Checked before the loop, so that a sequence cut off at the end of the name is not read past
    // it.
    if (left < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((data[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (data[i] & 0x3F);
    }
    // C0 80 decodes to 0, below 0x80, and is refused as too long a form. ED B2 80 decodes to
    // 0xDC80, a surrogate, and is refused too, so its three bytes are escaped one by one.
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return length;
}

bool IsEscapedByte(char16_t c)
{
    return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF;
}

} // namespace

QString DecodeName(const QByteArray &bytes)
{
    QString name;
    name.reserve(bytes.size());
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        char32_t code = 0;
        if (const int length = SequenceLength(data + i, size - i, &code)) {
            const char32_t one[] = {code};
            name += QString::fromUcs4(one, 1);
            i += length;
        } else {
            // Byte 0xFF becomes U+DCFF. Only bytes from 0x80 up get here, since lower ones are
            // sequences of length 1. Moving on by a single byte lets a good sequence right after a
            // bad byte still be recognised.
            name += QChar(char16_t(kEscapeBase + data[i]));
            ++i;
        }
    }
    return name;
}

QByteArray EncodeName(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype start = 0; // of the run of ordinary text not yet converted
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!IsEscapedByte(name.at(i).unicode()))
            continue;
        bytes += QStringView(name).mid(start, i - start).toUtf8();
        bytes += char(name.at(i).unicode() - kEscapeBase);
        start = i + 1;
    }
    bytes += QStringView(name).mid(start).toUtf8();
    return bytes;
}

QString DisplayName(const QString &name)
{
    QString shown;
    shown.reserve(name.size());
    for (const QChar c : name) {
        if (IsEscapedByte(c.unicode()))
            shown += QStringLiteral("\\x") + QString::number(c.unicode() - kEscapeBase, 16).toUpper();
        else
            shown += c;
    }
    return shown;
}

QString SystemPath(const QString &qtPath)
{
    if (!qtPath.contains(QChar::ReplacementCharacter))
        return qtPath;
    // An absolute path starts with an empty part: "/a/b" splits into "", "a" and "b", which is why
    // an empty path at a later part means the root folder.
    const QStringList parts = qtPath.split(u'/');
    QString path;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts[i];
        if (part.contains(QChar::ReplacementCharacter)) {
            // The entries of the folder so far whose names Qt shows as this one.
            const QByteArray folder = i == 0 ? QByteArray(".") : path.isEmpty() ? QByteArray("/") : EncodeName(path);
            QByteArray found;
            int matches = 0;
            if (DIR *dir = ::opendir(folder.constData())) {
                while (const dirent *entry = ::readdir(dir)) {
                    const QByteArray entryName(entry->d_name);
                    if (QFile::decodeName(entryName) == part) {
                        found = entryName;
                        ++matches;
                    }
                }
                ::closedir(dir);
            }
            // With no match or several, the part keeps its U+FFFD rather than naming a file by
            // guesswork.
            if (matches == 1)
                part = DecodeName(found);
        }
        // The mended part goes into the path at once, because the next part's folder is opened
        // under that name.
        path += i == 0 ? part : QLatin1Char('/') + part;
    }
    return path;
}

QString AbsolutePath(const QString &name)
{
    if (name.startsWith(u'/'))
        return QDir::cleanPath(name);
    char folder[PATH_MAX];
    // Without a current folder the name is only cleaned and stays relative.
    if (!::getcwd(folder, sizeof folder))
        return QDir::cleanPath(name);
    return QDir::cleanPath(DecodeName(QByteArray(folder)) + QLatin1Char('/') + name);
}

bool IsFolder(const QString &path)
{
    // stat follows links, and any failure, such as a folder that may not be searched, counts as no
    // folder.
    struct stat info {};
    return ::stat(EncodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

int MakeFolder(const QString &path)
{
    return ::mkdir(EncodeName(path).constData(), 0777) == 0 ? 0 : errno;
}

int MakeFolders(const QString &path)
{
    if (IsFolder(path))
        return 0;
    const QString absolute = AbsolutePath(path);
    const qsizetype slash = absolute.lastIndexOf(u'/');
    // The recursion ends at a folder that exists, at one directly under the root (slash is 0) or
    // at a relative name with no slash (-1). For "/a/b" with neither there, "/a" is made first.
    if (slash > 0) {
        if (const int error = MakeFolders(absolute.left(slash)); error != 0)
            return error;
    }
    const int error = MakeFolder(absolute);
    // Made meanwhile by someone else: there all the same. Something else
    // of that name is no folder to go into.
    if (error == EEXIST)
        return IsFolder(absolute) ? 0 : ENOTDIR;
    return error;
}

} // namespace platform
