// map2qcf-gui: the converter's window. An optional argument names a map file to open at once.
#include "app/MainFormRules.h"
#include "app/TVSTMainForm.h"
#include "model/Errors.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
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
        const QStringList arguments = QCoreApplication::arguments();
        if (arguments.size() > 1)
            VSTMainForm.openMapFile(QFileInfo(arguments.at(1)).absoluteFilePath());
        QApplication::exec();
    } catch (...) {
        showFailureBox(nullptr, describeCurrentFailure());
    }
    return 0;
}
