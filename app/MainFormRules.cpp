/*
 * Free functions that work out paths, texts and the font for the main window; they keep no state
 * between calls. Most depend on their arguments alone, while a few also ask the file system, the
 * font database or Qt's translations folder. The drag functions all filter through droppedFiles,
 * and nodeToolTip builds its lines with appendPropertiesLine. Missing input mostly shows up as an
 * empty text or list, which callers can test for.
 */
#include "app/MainFormRules.h"

#include "compare/ConfigDiff.h"
#include "format/FileFormat.h"
#include "model/ConfigTree.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLibraryInfo>
#include <QLocale>
#include <QMimeData>
#include <QTranslator>
#include <QUrl>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The names of a row of shown properties ("Type", "TypeInDevice").
QStringList namesOf(const FileFormat::ShownProperties &row)
{
    // A row may leave some of its names empty; skipping them keeps stray slashes out of the joined
    // line.
    QStringList names;
    for (const QStringView name : row.names) {
        if (!name.isEmpty())
            names.append(name.toString());
    }
    return names;
}

// "Type / TypeInDevice: int32 / int16": the properties of node named, when it carries any.
void appendPropertiesLine(QStringList &lines, const ConfigNode &node, const QStringList &names)
{
    const auto carried = [&](const QString &name) { return node.Data.IndexOfName(name) >= 0; };
    // One carried property is enough for a line. Names and values then both run over the full
    // list, so the second value always belongs to the second name.
    if (std::none_of(names.begin(), names.end(), carried))
        return;
    QStringList values;
    for (const QString &name : names)
        values.append(shownPropertyValue(node, name, node.Data.Values(name)));
    lines.append(names.join(u" / "_s) + u": "_s + values.join(u" / "_s));
}

// The paths of the local files with the suffix (any letter case) among the URLs of a drag.
QStringList droppedFiles(const QMimeData *mimeData, const QString &suffix)
{
    if (!mimeData || !mimeData->hasUrls())
        return {};
    QStringList files;
    for (const QUrl &url : mimeData->urls()) {
        // toLocalFile gives an empty text for a URL that is not a local file, such as a web link
        // dragged from a browser; the test below drops it.
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && QFileInfo(path).suffix().compare(suffix, Qt::CaseInsensitive) == 0)
            files.append(path);
    }
    return files;
}

} // namespace

QString lastDirectoryFor(const QString &executablePath, QChar separator)
{
    // Without a separator lastIndexOf gives -1, so left(0) is empty and the steps below leave it
    // empty. With '/', "/opt/./app/gui" becomes "/opt/./app/", then "/opt/./app" after the chop.
    QString directory = executablePath.left(executablePath.lastIndexOf(separator) + 1);
    directory.chop(1);
    const QString dotStep = QString(separator).append(u'.').append(separator);
    const qsizetype at = directory.indexOf(dotStep);
    if (at >= 0)
        directory.remove(at, 2);
    return directory;
}

QString startDirectoryFor(const QString &programDirectory, bool portableCopy,
                          const QString &documents, const QString &home)
{
    // An empty program directory, which lastDirectoryFor returns for a path without a separator,
    // falls through to the documents folder even for a portable copy.
    if (portableCopy && !programDirectory.isEmpty())
        return programDirectory;
    return documents.isEmpty() ? home : documents;
}

bool isPortableCopy(const QString &programDirectory)
{
    // The empty text is ruled out first because QDir takes it as the current directory, where a
    // marker file would say nothing about the program.
    return !programDirectory.isEmpty()
           && QFileInfo(QDir(programDirectory).filePath(kPortableMarker.toString())).isFile();
}

QString proposedConfigName(const QString &mapPath)
{
    if (mapPath.isEmpty())
        return {};
    // completeBaseName cuts only the last extension: "boiler.v2.map" gives "boiler.v2.qcf".
    return QFileInfo(mapPath).completeBaseName() + u".qcf"_s;
}

QString droppedFile(const QMimeData *mimeData, const QString &suffix)
{
    // value(0) returns an empty text when the list is empty, where at(0) would be out of range.
    return droppedFiles(mimeData, suffix).value(0);
}

QString droppedMapFile(const QMimeData *mimeData)
{
    return droppedFile(mimeData, u"map"_s);
}

QStringList droppedMapFiles(const QMimeData *mimeData)
{
    return droppedFiles(mimeData, u"map"_s);
}

QString loadedMapsPrefix(const QStringList &maps)
{
    if (maps.size() <= 1)
        return u"Загружен файл: "_s;
    return u"Загружено карт: %1, первая: "_s.arg(maps.size());
}

QString loadedMapsToolTip(const QStringList &maps)
{
    return maps.join(u'\n');
}

QString loadedMapsTitle(const QStringList &maps)
{
    if (maps.isEmpty())
        return {};
    const QString first = QFileInfo(maps.front()).fileName();
    if (maps.size() == 1)
        return first;
    return u"%1 (карт: %2)"_s.arg(first).arg(maps.size());
}

QStringList withRecentFile(QStringList recent, const QString &path)
{
    // Both sides are compared in absolute form, so a relative entry and the full path of the same
    // file count as one.
    const QString added = QFileInfo(path).absoluteFilePath();
    recent.removeIf([&](const QString &earlier) {
        return QFileInfo(earlier).absoluteFilePath() == added;
    });
    recent.prepend(added);
    // A loop, since the list passed in may already be longer than the limit. Ten entries and a new
    // path make eleven, and the last one goes; a path already listed only moves to the front.
    while (recent.size() > kRecentFilesKept)
        recent.removeLast();
    return recent;
}

QString manualPath(const QString &programDirectory)
{
    const QDir program(programDirectory);
    // The folder beside the program is tried first, so a manual shipped there wins over one in the
    // shared data folder.
    for (const QString &candidate : {program.filePath(kManualFileName),
                                     program.filePath(u"../share/map2qcf/"_s + kManualFileName)}) {
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(candidate);
    }
    return {};
}

QString aboutText(const QString &version, const QString &manual)
{
    const QString where = manual.isEmpty()
        ? u"Руководство не найдено рядом с программой; оно - в файле README.md исходных текстов."_s
        : u"Руководство (F1): "_s + QDir::toNativeSeparators(manual);
    return u"map2qcf-gui "_s + version
        + u"\n\nКонвертор карт регистров Modbus (*.map) в файлы конфигурации OPC-сервера (*.qcf).\n\n"
          u"Лицензия MIT: программу можно свободно использовать, изменять и распространять; "
          u"она поставляется без каких-либо гарантий.\n\n"_s
        + where;
}

QFont mainFormFont()
{
    const QString first = u"Verdana"_s;
    // Asked beforehand because QFont accepts a family that is not installed without an error and
    // substitutes another only when the font is matched.
    const QString family = QFontDatabase::hasFamily(first)
                               ? first
                               : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    QFont font(family, 10, QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QString commandLineAnswer(const QStringList &arguments)
{
    // value(1) is empty when only the program name is given; that matches no option, so the window
    // opens. Options are recognised in this position only.
    const QString first = arguments.value(1);
    // M2Q_VERSION must be a string literal macro, as it is joined to its neighbours at compile
    // time.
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

bool loadQtTranslations(QTranslator &translator, const QLocale &locale)
{
    // Only fills the translator; the caller still has to install it in the application before the
    // texts take effect.
    return translator.load(locale, u"qtbase"_s, u"_"_s,
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QString nodeToolTip(const ConfigNode &node)
{
    const std::optional<FileFormat::NodeKind> kind = kindOf(node);
    // A group returns here with the count of its children, without reading its property list.
    if (kind == FileFormat::NodeKind::Group)
        return u"Число тегов: "_s + QString::number(node.childCount());
    QStringList lines;
    for (const FileFormat::ShownProperties &row : FileFormat::kShownProperties) {
        if (row.kind == kind)
            appendPropertiesLine(lines, node, namesOf(row));
    }
    // The line a device is on: its bus's port and rate.
    const ConfigNode *bus = node.parent();
    // The parent can be null for a top-level node, and its kind is checked before its properties
    // are shown as the bus's.
    if (kind == FileFormat::NodeKind::Device && bus && kindOf(*bus) == FileFormat::NodeKind::Bus)
        appendPropertiesLine(lines, *bus,
                             {FileFormat::kComPort.toString(), FileFormat::kComSpeed.toString()});
    return lines.join(u'\n');
}

QString elidedPathText(const QString &prefix, const QString &path, const QFontMetrics &metrics,
                       int width)
{
    const QString whole = prefix + path;
    if (metrics.horizontalAdvance(whole) <= width)
        return whole;
    // Either kind of slash may end the folders. "C:\maps\boiler.map" has its last one at 7, so the
    // name starts at 8; with no slash both searches give -1, the name starts at 0 and there are no
    // folders.
    const qsizetype nameStart =
        qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1;
    const QString folders = path.left(nameStart);
    const QString name = path.mid(nameStart);
    // For a width of 300, a prefix of 90 and a name of 80, the folders get 130. The result is
    // negative when prefix and name alone are too wide.
    const int roomForFolders =
        width - metrics.horizontalAdvance(prefix) - metrics.horizontalAdvance(name);
    const QString shortFolders = metrics.elidedText(folders, Qt::ElideMiddle, roomForFolders);
    const QString shortened = prefix + shortFolders + name;
    // Drawn as one text, the parts may come out a pixel wider than measured one by one.
    if (!shortFolders.isEmpty() && metrics.horizontalAdvance(shortened) <= width)
        return shortened;
    // Reached when the folders come out empty, because the path has none or no room is left for
    // them, or when the joined text is still too wide.
    return metrics.elidedText(whole, Qt::ElideMiddle, width);
}
