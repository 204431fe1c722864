#pragma once
// The test's side of the modem-line fixture (FakeModem.cpp, preloaded): a
// pseudo-terminal given modem lines, which the test plays as the device.
// A test that uses it calls PreloadFakeModem first thing in main: it runs
// the test again with the fixture preloaded (after the sanitizer's runtime,
// which must come first) unless it already is.
#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <dlfcn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fake_modem {

template <class F>
F Resolve(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_DEFAULT, name));
}

inline bool Loaded()
{
    return Resolve<void *>("fake_modem_add") != nullptr;
}

} // namespace fake_modem

inline void PreloadFakeModem(char **argv)
{
    if (fake_modem::Loaded() || qEnvironmentVariableIsSet("VORLAN_FAKE_MODEM_TRIED"))
        return;
    QByteArray preload = VORLAN_FAKE_MODEM_PRELOAD;
    if (const QByteArray before = qgetenv("LD_PRELOAD"); !before.isEmpty())
        preload += ':' + before;
    qputenv("LD_PRELOAD", preload);
    qputenv("VORLAN_FAKE_MODEM_TRIED", "1"); // once: no loop if it cannot load
    ::execv("/proc/self/exe", argv);
}

// One pseudo-terminal's modem lines, by its slave path.
class FakeModem {
public:
    explicit FakeModem(const QString &slavePath) : m_path(slavePath.toLocal8Bit())
    {
        using Add = int (*)(const char *);
        const auto add = fake_modem::Resolve<Add>("fake_modem_add");
        struct stat st {};
        m_valid = add && ::stat(m_path.constData(), &st) == 0 && add(m_path.constData()) == 0;
        m_rdev = st.st_rdev;
    }
    // Pty numbers are reused: the next pty of this number has no lines.
    ~FakeModem()
    {
        if (const auto remove = fake_modem::Resolve<int (*)(unsigned long long)>("fake_modem_remove"))
            remove(m_rdev);
    }
    FakeModem(const FakeModem &) = delete;
    FakeModem &operator=(const FakeModem &) = delete;

    bool IsValid() const { return m_valid; }

    // All lines as TIOCM_ bits (-1: none).
    int Lines() const { return Call<int (*)(const char *)>("fake_modem_lines"); }
    bool Dtr() const { return Lines() >= 0 && (Lines() & TIOCM_DTR); }
    bool Rts() const { return Lines() >= 0 && (Lines() & TIOCM_RTS); }
    // The device sets CTS, DSR, DCD and RI (TIOCM_ bits).
    bool SetInputs(int inputs) const
    {
        using Set = int (*)(const char *, int);
        const auto set = fake_modem::Resolve<Set>("fake_modem_set_inputs");
        return set && set(m_path.constData(), inputs) == 0;
    }
    // From now on the device drops CRTSCTS, as a driver without hardware
    // flow control does.
    bool RefuseRtsCts(bool refuse) const
    {
        using Set = int (*)(const char *, int);
        const auto set = fake_modem::Resolve<Set>("fake_modem_refuse_rtscts");
        return set && set(m_path.constData(), refuse) == 0;
    }
    // From now on the device's clock makes no rate above `top` (0: any):
    // a faster one is kept as `top`, and read back so.
    bool SetTopRate(unsigned top) const
    {
        using Set = int (*)(const char *, unsigned);
        const auto set = fake_modem::Resolve<Set>("fake_modem_top_rate");
        return set && set(m_path.constData(), top) == 0;
    }
    // Threads of the program waiting for the input lines to change.
    int Waiters() const { return Call<int (*)(const char *)>("fake_modem_waiters"); }
    // Breaks ended so far; the last one's length in ms and whether one is on.
    int Breaks(double *lastMs = nullptr, bool *on = nullptr) const
    {
        using Get = int (*)(const char *, long long *, int *);
        const auto get = fake_modem::Resolve<Get>("fake_modem_breaks");
        long long length = 0;
        int now = 0;
        const int count = get ? get(m_path.constData(), &length, &now) : -1;
        if (lastMs)
            *lastMs = double(length) / 1e6;
        if (on)
            *on = now != 0;
        return count;
    }

private:
    template <class F>
    int Call(const char *name) const
    {
        const auto f = fake_modem::Resolve<F>(name);
        return f ? f(m_path.constData()) : -1;
    }
    QByteArray m_path;
    unsigned long long m_rdev = 0;
    bool m_valid = false;
};

// main() of a test that uses the fixture: as QTEST_MAIN and
// QTEST_GUILESS_MAIN, run again with the fixture preloaded first.
#define FAKE_MODEM_TEST_MAIN(TestClass, AppClass)                                                                      \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        PreloadFakeModem(argv);                                                                                        \
        AppClass app(argc, argv);                                                                                      \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestClass tc;                                                                                                  \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
