#pragma once
// What a file holds, read by its name as bytes: names that are no text in
// the locale are read too. Empty for a file that cannot be opened.
#include <QByteArray>

#include <fcntl.h>
#include <unistd.h>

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
