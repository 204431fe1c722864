#pragma once
// File and device names on Linux are bytes, in no particular encoding. Qt's
// own conversion (QFile::decodeName) turns every byte that is not UTF-8
// into U+FFFD, so two different names can come out as one and the name
// given is not the name used. These keep every byte.
#include <QByteArray>
#include <QString>

namespace platform {

// A name as text: its UTF-8 as the characters it encodes, every other byte
// as a lone surrogate U+DC80..U+DCFF standing for that byte.
QString DecodeName(const QByteArray &bytes);
// The bytes of a name DecodeName made, exactly; other text as UTF-8.
QByteArray EncodeName(const QString &name);
// A name for showing: the bytes that are not UTF-8 as \xHH, the rest as it is.
QString DisplayName(const QString &name);
// A path Qt gave back (a file dialog's choice), in which Qt has put U+FFFD
// for the bytes it could not decode: each such name is looked up in its
// folder and replaced by the entry's own name when exactly one entry fits.
// Other paths come back as they are.
QString SystemPath(const QString &qtPath);
// `name` made absolute against the current folder (taken as bytes too),
// with "." and ".." steps and doubled separators taken out.
QString AbsolutePath(const QString &name);

// A folder is at `path` (behind any links).
bool IsFolder(const QString &path);
// Makes the folder `path` (its parent must exist): 0 or the error number.
int MakeFolder(const QString &path);
// Makes the folder `path` and every missing folder above it: 0 (also when
// it is there already) or the error number of the step that failed.
int MakeFolders(const QString &path);

} // namespace platform
