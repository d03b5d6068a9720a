// map2qcf [-o OUT.qcf] MAP...: converts map files into configuration files without the window.
#include "cli/ConvertCommand.h"
#include "cli/StandardStreams.h"
#include "model/FileReplacement.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    const StandardStreams streams = takeStandardStreams();
    letWritesFailPastFileSizeLimit();
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runConvertCommand(QCoreApplication::arguments(), streams, out, err);
}
