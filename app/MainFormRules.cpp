#include "app/MainFormRules.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

QString lastDirectoryFor(const QString &executablePath, QChar separator)
{
    QString directory = executablePath.left(executablePath.lastIndexOf(separator) + 1);
    directory.chop(1);
    const QString dotStep = QString(separator).append(u'.').append(separator);
    const qsizetype at = directory.indexOf(dotStep);
    if (at >= 0)
        directory.remove(at, 2);
    return directory;
}

QString droppedMapFile(const QMimeData *mimeData)
{
    if (!mimeData || !mimeData->hasUrls())
        return {};
    for (const QUrl &url : mimeData->urls()) {
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && QFileInfo(path).suffix().compare(u"map"_s, Qt::CaseInsensitive) == 0)
            return path;
    }
    return {};
}

QFont mainFormFont()
{
    QFont font(u"Verdana"_s, 10, QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QString commandLineAnswer(const QStringList &arguments)
{
    const QString first = arguments.value(1);
    if (first == u"--version" || first == u"-v")
        return u"map2qcf-gui " M2Q_VERSION "\n"_s;
    if (first == u"--help" || first == u"-h") {
        return u"Использование: map2qcf-gui [MAP]\n"
               u"Открывает окно конвертора карт регистров Modbus (*.map) в файлы конфигурации\n"
               u"OPC-сервера (*.qcf); с MAP сразу загружает эту карту.\n"
               u"\n"
               u"Параметры:\n"
               u"  -h, --help       показать эту справку\n"
               u"  -v, --version    показать версию\n"_s;
    }
    return {};
}
