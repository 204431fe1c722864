#include "platform/DeviceWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <filesystem>
#include <sys/inotify.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

// In a folder: an entry created, moved in or with changed permissions (udev
// sets a device's group after the kernel made its node).
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// On a device node: its permissions changed. (Not its closing: every failed
// attempt to open it would itself wake the watch again.)
constexpr std::uint32_t kNodeEvents = IN_ATTRIB;

} // namespace

DeviceWatcher::DeviceWatcher(QObject *parent) : QObject(parent) {}

DeviceWatcher::~DeviceWatcher()
{
    Stop();
}

int DeviceWatcher::Watch(const std::vector<std::string> &paths)
{
    Stop();
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return errno;
    m_paths = paths;
    AddWatches();
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DeviceWatcher::OnReadable);
    return 0;
}

void DeviceWatcher::Stop()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_paths.clear();
}

void DeviceWatcher::AddWatches()
{
    // Adding a watch already held gives the same one back: this runs again
    // after every change, so that folders made since are watched too.
    for (const std::string &path : m_paths) {
        if (path.empty())
            continue;
        // The path and, if it is a link (left dangling, say), where it leads.
        fs::path step = path;
        for (int depth = 0; depth < 8 && !step.empty(); ++depth) {
            fs::path folder = step.parent_path();
            while (!folder.empty() && ::inotify_add_watch(m_fd, folder.c_str(), kFolderEvents | IN_ONLYDIR) < 0) {
                const fs::path up = folder.parent_path();
                if (up == folder)
                    break;
                folder = up;
            }
            std::error_code ec;
            if (!fs::is_symlink(step, ec))
                break;
            const fs::path target = fs::read_symlink(step, ec);
            if (ec)
                break;
            step = target.is_absolute() ? target : step.parent_path() / target;
        }
        std::error_code ec;
        if (fs::exists(path, ec))
            (void)::inotify_add_watch(m_fd, path.c_str(), kNodeEvents);
    }
}

void DeviceWatcher::OnReadable()
{
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        changed = true;
    }
    if (!changed)
        return;
    // Watch what has appeared before the owner looks, so that nothing
    // happening while it looks is missed.
    AddWatches();
    emit Changed();
}

} // namespace platform
