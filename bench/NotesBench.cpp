// m2q-bench-notes: what collecting the conversion's notes costs. Loads a map again and again,
// in turn without and with notes, and reports the fastest load of each.
//
//   m2q-bench-notes MAP [ROUNDS]   prints "SECONDS_WITHOUT SECONDS_WITH NOTES" on stdout
//
// Alternating the two keeps a noisy machine's slow spells from falling on one side only.

#include "import/MapImport.h"
#include "model/ConfigTree.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

double secondsToLoad(const QString &map, ConversionNotes *notes)
{
    ConfigTree tree;
    QElapsedTimer timer;
    timer.start();
    LoadMapFile(map, tree, notes);
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s MAP [ROUNDS]\n", argv[0]);
        return 2;
    }
    const QString map = QString::fromLocal8Bit(argv[1]);
    const int rounds = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
    double without = std::numeric_limits<double>::max();
    double with = without;
    ConversionNotes notes;
    try {
        for (int i = 0; i < rounds; ++i) {
            without = std::min(without, secondsToLoad(map, nullptr));
            with = std::min(with, secondsToLoad(map, &notes));
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::printf("%.4f %.4f %lld\n", without, with, static_cast<long long>(notes.total()));
    return 0;
}
