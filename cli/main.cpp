// map2qcf [-o OUT.qcf] MAP...: converts map files into configuration files without the window.
#include "cli/ConsoleOutput.h"
#include "cli/ConvertCommand.h"
#include "cli/StandardStreams.h"
#include "model/FileReplacement.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    const StandardStreams streams = takeStandardStreams();
    letWritesFailPastFileSizeLimit();
    letWritesFailOnClosedPipes();
    QCoreApplication app(argc, argv);
    // The devices outlive the text streams, which flush into them when they go.
    ConsoleOutput outStream(stdout);
    ConsoleOutput errStream(stderr);
    QTextStream out(&outStream);
    QTextStream err(&errStream);
    return runConvertCommand(QCoreApplication::arguments(), streams, out, err);
}
