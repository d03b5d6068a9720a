// m2q-bench-window: opens a map in the main window the way the open command does, and
// reports how long that took and the process's peak resident memory.
//
//   m2q-bench-window MAP      prints "SECONDS PEAK_KB" on stdout; exit 1 when the open fails
//
// The window is shown first and the event queue is drained after the open, so the time covers
// the load, the conversion and the first paint of the new tree. Run it with
// QT_QPA_PLATFORM=offscreen where there is no display.

#include "app/TVSTMainForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>

#include <cstdio>
#include <sys/resource.h>

namespace {

long peakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // kilobytes on Linux
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The window's settings (size, recent files) stay out of the user's.
    QStandardPaths::setTestModeEnabled(true);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MAP\n", argv[0]);
        return 2;
    }
    TVSTMainForm window;
    window.setFailureReporter([](QWidget *, const QString &message) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    window.show();
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    const bool opened = window.openMapFile(QString::fromLocal8Bit(argv[1]));
    QApplication::processEvents();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;

    std::printf("%.3f %ld\n", seconds, peakResidentKilobytes());
    return opened ? 0 : 1;
}
