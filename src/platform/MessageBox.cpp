/*
 * Brings a message box request from any thread to the application's thread and hands it to the
 * installed handler, or to standard error when there is none.
 */
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <cstdio>
#include <mutex>

namespace platform {

namespace {

std::mutex g_handlerLock;
MessageBoxHandler g_handler;

int ShowHere(const BoxRequest &request)
{
    MessageBoxHandler handler;
    {
        std::lock_guard guard(g_handlerLock);
        // Copied so that the lock is free while the box is open: the handler may run long, or
        // install another handler itself.
        handler = g_handler;
    }
    if (handler)
        return handler(request);
    std::fprintf(stderr, "%s: %s\n", qPrintable(request.caption), qPrintable(request.text));
    return IDOK;
}

} // namespace

int MessageBox(const QString &text, const QString &caption, std::uint32_t style, const QString &informativeText)
{
    const BoxRequest request{text, caption, style, informativeText};
    QCoreApplication *app = QCoreApplication::instance();
    // A blocking queued call to one's own thread would wait for itself forever.
    if (!app || QThread::currentThread() == app->thread())
        return ShowHere(request);
    int answer = IDOK;
    QMetaObject::invokeMethod(app, [&] { answer = ShowHere(request); }, Qt::BlockingQueuedConnection);
    return answer;
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard guard(g_handlerLock);
    // After the swap the parameter holds the previous handler.
    std::swap(g_handler, handler);
    return handler;
}

} // namespace platform
