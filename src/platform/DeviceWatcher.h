#pragma once
#include <QObject>

#include <string>
#include <vector>

class QSocketNotifier;

namespace platform {

// Wakes its owner when a device may have come back, from the kernel's own
// notifications (inotify), never by looking again and again: it watches the
// folder of each path and of whatever its links lead to (or the nearest
// existing ancestor, as /dev/serial/by-id goes away with the last adapter)
// for entries appearing and changing, and
// each path that exists (behind any links) for its permissions changing.
class DeviceWatcher : public QObject {
    Q_OBJECT
public:
    explicit DeviceWatcher(QObject *parent = nullptr);
    ~DeviceWatcher() override;

    // Starts watching paths, replacing an earlier watch. 0, or the error
    // number when the system gives no watch.
    int Watch(const std::vector<std::string> &paths);
    // Ends the watch and frees its descriptor.
    void Stop();
    bool IsWatching() const { return m_fd >= 0; }

signals:
    // Something changed where a path lies: look whether the device is back.
    void Changed();

private:
    void AddWatches();
    void OnReadable();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    std::vector<std::string> m_paths;
};

} // namespace platform
