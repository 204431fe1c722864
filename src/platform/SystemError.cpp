#include "platform/SystemError.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <locale.h>
#include <netdb.h>

#include <span>

namespace platform {

namespace {

struct ChineseText {
    int code;
    const char16_t *text;
};

// glibc's zh_CN texts, word for word, so that a box reads the same whether
// they come from here or from the C library.
constexpr ChineseText kErrors[] = {
    {EPERM, u"不允许的操作"},
    {ENOENT, u"没有那个文件或目录"},
    {EINTR, u"被中断的系统调用"},
    {EIO, u"输入/输出错误"},
    {ENXIO, u"没有那个设备或地址"},
    {EBADF, u"错误的文件描述符"},
    {EAGAIN, u"资源暂时不可用"},
    {ENOMEM, u"无法分配内存"},
    {EACCES, u"权限不够"},
    {EBUSY, u"设备或资源忙"},
    {EEXIST, u"文件已存在"},
    {ENODEV, u"没有那个设备"},
    {ENOTDIR, u"不是目录"},
    {EISDIR, u"是一个目录"},
    {EINVAL, u"无效的参数"},
    {ENFILE, u"系统中打开的文件过多"},
    {EMFILE, u"打开的文件过多"},
    {ENOTTY, u"对设备不适当的 ioctl 操作"},
    {ETXTBSY, u"文本文件忙"},
    {EFBIG, u"文件过大"},
    {ENOSPC, u"设备上没有空间"},
    {EROFS, u"只读文件系统"},
    {EPIPE, u"断开的管道"},
    {ENAMETOOLONG, u"文件名过长"},
    {ENOLCK, u"没有可用的锁"},
    {ELOOP, u"符号连接的层数过多"},
    {EPROTO, u"协议错误"},
    {ENOTSUP, u"不支持的操作"},
    {EADDRINUSE, u"地址已在使用"},
    {EADDRNOTAVAIL, u"无法指定被请求的地址"},
    {ENETDOWN, u"网络已关闭"},
    {ENETUNREACH, u"网络不可达"},
    {ECONNABORTED, u"由软件导致的连接断开"},
    {ECONNRESET, u"连接被对方重设"},
    {ENOTCONN, u"传输端点尚未连接"},
    {ETIMEDOUT, u"连接超时"},
    {ECONNREFUSED, u"拒绝连接"},
    {EHOSTDOWN, u"主机关闭"},
    {EHOSTUNREACH, u"没有到主机的路由"},
    {EREMOTEIO, u"远程 I/O 错误"},
    {EDQUOT, u"超出磁盘限额"},
    {ECANCELED, u"操作已取消"},
};

constexpr ChineseText kResolverErrors[] = {
    {EAI_NONAME, u"未知的名称或服务"},
    {EAI_AGAIN, u"域名解析暂时失败"},
    {EAI_FAIL, u"域名解析中出现不可修复的失败"},
    {EAI_NODATA, u"没有与主机名关联的地址"},
    {EAI_ADDRFAMILY, u"不支持的主机名地址族"},
    {EAI_SERVICE, u"不支持 ai_socktype 的伺服名称"},
    {EAI_MEMORY, u"内存分配失败"},
    {EAI_SYSTEM, u"系统错误"},
};

QString Lookup(std::span<const ChineseText> table, int code)
{
    for (const ChineseText &entry : table) {
        if (entry.code == code)
            return QString::fromUtf16(entry.text);
    }
    return {};
}

// A Chinese locale of the C library's, or null when none is installed (on
// Debian only the locales generated from /etc/locale.gen are).
locale_t ChineseLocale()
{
    static const locale_t zh = ::newlocale(LC_ALL_MASK, "zh_CN.UTF-8", locale_t(nullptr));
    return zh;
}

// The C library's text under its Chinese locale; empty when there is no such
// locale or the text is not Chinese after all (untranslated, or LANGUAGE
// asks for another language first).
template <class Text>
QString FromChineseLocale(Text text)
{
    const locale_t zh = ChineseLocale();
    if (!zh)
        return {};
    const locale_t old = ::uselocale(zh);
    const QString translated = QString::fromUtf8(text());
    ::uselocale(old);
    for (const QChar c : translated) {
        if (c.script() == QChar::Script_Han)
            return translated;
    }
    return {};
}

} // namespace

QString SystemText(int error)
{
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be the buffer.
    const char *text = ::strerror_r(error, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

QString ChineseSystemText(int error)
{
    QString text = Lookup(kErrors, error);
    if (text.isEmpty())
        text = FromChineseLocale([error] { return ::strerror(error); });
    return text.isEmpty() ? SystemText(error) : text;
}

QString ChineseResolverText(int code)
{
    QString text = Lookup(kResolverErrors, code);
    if (text.isEmpty())
        text = FromChineseLocale([code] { return ::gai_strerror(code); });
    return text.isEmpty() ? QString::fromLocal8Bit(::gai_strerror(code)) : text;
}

} // namespace platform
