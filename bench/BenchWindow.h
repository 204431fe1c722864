#pragma once
// The real window for the benchmarks that send files: offscreen, its COM1 a
// pseudo-terminal whose master the benchmark holds, and a probe that times
// clicks while the window is busy.
#include "BenchSupport.h"
#include "ControlIds.h"
#include "StartOptions.h"
#include "VorlanDlg.h"
#include "platform/gui/OpenFileDialog.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPushButton>
#include <QString>

#include <algorithm>
#include <memory>

namespace bench {

// The window with `file` chosen in the file-send field.
struct FileWindow {
    Pty pty;
    std::unique_ptr<CVorlanDlg> dlg;
    explicit FileWindow(const QString &file, const StartOptions &options = {})
    {
        qputenv("VORLAN_COM1", pty.slave);
        dlg = std::make_unique<CVorlanDlg>();
        dlg->SetStartOptions(options);
        dlg->Create();
        dlg->show();
        platform::SetOpenFileHandler([file](const platform::OpenFileRequest &) { return file; });
        Button(IDC_CHOOSE_SEND_FILE)->click();
        platform::SetOpenFileHandler(nullptr);
    }
    template <class T = QPushButton>
    T *Control(int id) const { return dlg->findChild<T *>(ControlName(id)); }
    QPushButton *Button(int id) const { return Control<QPushButton>(id); }
};

// Posts a click on `button` every `everyMs` while asked to, and keeps the
// longest time from a post to its handler: how long the window's thread
// leaves a user waiting.
class ClickProbe {
public:
    ClickProbe(QPushButton *button, qint64 everyMs) : m_button(button), m_everyMs(everyMs)
    {
        m_connection = QObject::connect(button, &QPushButton::clicked, [this] {
            m_longest = std::max(m_longest, m_sincePost.nsecsElapsed());
            m_pending = false;
        });
        m_sinceLast.start();
    }
    ~ClickProbe() { QObject::disconnect(m_connection); }
    ClickProbe(const ClickProbe &) = delete;
    ClickProbe &operator=(const ClickProbe &) = delete;
    // Called from the loop that waits for the work: posts a click when one
    // is due (and `active`).
    void Poll(bool active = true)
    {
        if (!active || m_pending || m_sinceLast.elapsed() < m_everyMs)
            return;
        m_pending = true;
        m_sincePost.start();
        m_sinceLast.start();
        QMetaObject::invokeMethod(m_button, &QPushButton::click, Qt::QueuedConnection);
    }
    double LongestMs() const { return double(m_longest) / 1e6; }

private:
    QPushButton *m_button;
    qint64 m_everyMs;
    QMetaObject::Connection m_connection;
    QElapsedTimer m_sincePost;
    QElapsedTimer m_sinceLast;
    qint64 m_longest = 0;
    bool m_pending = false;
};

} // namespace bench
