// map2qcf-gui: the converter's window. An optional argument names a map file to open at once.
#include "app/MainFormRules.h"
#include "app/TVSTMainForm.h"
#include "cli/ConsoleOutput.h"
#include "model/Errors.h"
#include "platform/Console.h"
#include "platform/Process.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// The answer to --version or --help goes out as the command's messages do (UTF-8 and LF into a
// file or pipe, UTF-16 into a console). On Windows the window is a program without a console
// of its own: started from one, it writes into the console it was started from.
void writeAnswer(const QString &answer)
{
    Platform::attachParentConsole();
    ConsoleOutput(stdout).write(answer.toUtf8());
}

} // namespace

int main(int argc, char *argv[])
{
    // --version and --help are answered before the application object exists, so they work
    // without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QString answer = commandLineAnswer(arguments);
    if (!answer.isEmpty()) {
        writeAnswer(answer);
        return 0;
    }
    // A FIFO whose reader has gone must fail the save with an error box, not end the program.
    Platform::letWritesFailOnClosedPipes();
    Platform::letWritesFailPastFileSizeLimit();

    QApplication app(argc, argv);
    // The window's settings (size, recent files) go under map2qcf/map2qcf: a file in the
    // user's configuration folder, the registry on Windows.
    QApplication::setOrganizationName(u"map2qcf"_s);
    QApplication::setApplicationName(u"map2qcf"_s);
    QApplication::setApplicationVersion(QStringLiteral(M2Q_VERSION));
    QGuiApplication::setDesktopFileName(u"map2qcf-gui"_s);
    QApplication::setWindowIcon(QIcon(u":/map2qcf-gui.png"_s));
    // Qt's own texts (file dialogs, message box buttons) in the user's language, where installed.
    QTranslator qtTexts;
    if (loadQtTranslations(qtTexts, QLocale()))
        QCoreApplication::installTranslator(&qtTexts);

    // Whatever happens, the program ends with exit code 0; a failure at start-up is shown.
    try {
        TVSTMainForm VSTMainForm;
        VSTMainForm.show();
        const QStringList maps = QCoreApplication::arguments();
        if (maps.size() > 1)
            VSTMainForm.openMapFile(QFileInfo(maps.at(1)).absoluteFilePath());
        QApplication::exec();
    } catch (...) {
        showFailureBox(nullptr, describeCurrentFailure());
    }
    return 0;
}
