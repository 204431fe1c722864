#pragma once
// Files of test data: written, read back, and bytes that look like a real
// file's (every value, no runs).
#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

// What a file holds, read by its name as bytes: names that are no text in
// the locale are read too. Empty for a file that cannot be opened.
inline QByteArray ReadFileBytes(const QByteArray &name)
{
    QByteArray out;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    ssize_t n;
    while (fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    if (fd >= 0)
        ::close(fd);
    return out;
}

// What a file holds; "(missing)" for one that cannot be opened, which no
// expected content equals.
inline QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

inline bool WriteFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Pseudo-random bytes, the same for the same seed.
inline QByteArray RandomBytes(qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        data[i] = char(seed >> 24);
    }
    return data;
}
