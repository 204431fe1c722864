// The system's texts for the window's Chinese boxes: Chinese whatever the
// locale the program runs in and whether a Chinese one is installed; the
// engine's own boxes keep the system's text as it is.
#include "platform/SystemError.h"

#include <QTest>

#include <cerrno>
#include <cstring>
#include <netdb.h>

namespace {

bool IsChinese(const QString &text)
{
    for (const QChar c : text) {
        if (c.script() == QChar::Script_Han)
            return true;
    }
    return false;
}

} // namespace

class tst_SystemError : public QObject {
    Q_OBJECT

private slots:
    void chinese_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("ENOENT") << ENOENT << QStringLiteral("没有那个文件或目录");
        QTest::newRow("EACCES") << EACCES << QStringLiteral("权限不够");
        QTest::newRow("EBUSY") << EBUSY << QStringLiteral("设备或资源忙");
        QTest::newRow("EIO") << EIO << QStringLiteral("输入/输出错误");
        QTest::newRow("EINVAL") << EINVAL << QStringLiteral("无效的参数");
        QTest::newRow("EFBIG") << EFBIG << QStringLiteral("文件过大");
        QTest::newRow("ENOSPC") << ENOSPC << QStringLiteral("设备上没有空间");
        QTest::newRow("ETIMEDOUT") << ETIMEDOUT << QStringLiteral("连接超时");
        QTest::newRow("ECONNREFUSED") << ECONNREFUSED << QStringLiteral("拒绝连接");
        QTest::newRow("ECONNRESET") << ECONNRESET << QStringLiteral("连接被对方重设");
        QTest::newRow("EHOSTUNREACH") << EHOSTUNREACH << QStringLiteral("没有到主机的路由");
        QTest::newRow("ENOTSUP") << ENOTSUP << QStringLiteral("不支持的操作");
    }
    void chinese()
    {
        QFETCH(int, error);
        QFETCH(QString, text);
        QCOMPARE(platform::ChineseSystemText(error), text);
        // The engine's box keeps the C library's text in the locale of the run.
        QCOMPARE(platform::SystemText(error), QString::fromLocal8Bit(std::strerror(error)));
    }

    void resolver_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("EAI_NONAME") << EAI_NONAME << QStringLiteral("未知的名称或服务");
        QTest::newRow("EAI_AGAIN") << EAI_AGAIN << QStringLiteral("域名解析暂时失败");
        QTest::newRow("EAI_FAIL") << EAI_FAIL << QStringLiteral("域名解析中出现不可修复的失败");
    }
    void resolver()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(platform::ChineseResolverText(code), text);
    }

    // Beyond the common ones: the C library's Chinese text where a Chinese
    // locale is installed, else its text of the run, never nothing.
    void uncommon_data()
    {
        QTest::addColumn<int>("error");
        QTest::newRow("ENOMEDIUM") << ENOMEDIUM;
        QTest::newRow("unknown") << 4242;
    }
    void uncommon()
    {
        QFETCH(int, error);
        const QString text = platform::ChineseSystemText(error);
        QVERIFY2(text == platform::SystemText(error) || IsChinese(text), qPrintable(text));
        QVERIFY(!text.isEmpty());
    }
};

QTEST_APPLESS_MAIN(tst_SystemError)
#include "tst_systemerror.moc"
