// map2qcf [-o OUT.qcf] MAP...: converts map files into configuration files without the window.
#include "cli/Command.h"
#include "cli/ConsoleOutput.h"
#include "cli/StandardStreams.h"
#include "platform/Process.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <new>

int main(int argc, char *argv[])
{
    const StandardStreams streams = takeStandardStreams();
    Platform::letWritesFailPastFileSizeLimit();
    Platform::letWritesFailOnClosedPipes();
    Platform::limitMemoryToAvailable();
    QCoreApplication app(argc, argv);
    // The devices outlive the text streams, which flush into them when they go.
    ConsoleOutput outStream(stdout);
    ConsoleOutput errStream(stderr);
    QTextStream out(&outStream);
    QTextStream err(&errStream);
    try {
        return runCommand(QCoreApplication::arguments(), streams, out, err);
    } catch (const std::bad_alloc &) {
        // Out of memory outside what a command reports itself (a comparison of huge trees,
        // say): said without making a text, with the status of --diff's trouble (2).
        fputs("map2qcf: недостаточно памяти\n", stderr);
        return 2;
    }
}
