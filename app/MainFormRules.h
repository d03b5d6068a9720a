#pragma once

#include <QChar>
#include <QFont>
#include <QString>
#include <QStringList>

class ConfigNode;
class QFontMetrics;
class QLocale;
class QMimeData;
class QTranslator;

// The small rules of the main window, kept apart from the widgets so they can be checked on
// their own.

// The initial directory of the open and save dialogs, derived from the program's own path:
// the directory part up to and including the last separator, minus that last character,
// with the first separator-dot-separator sequence reduced to one separator (later ones stay,
// and a directory part ending in separator-dot keeps its dot). A path without a separator
// gives an empty text. Never fails.
QString lastDirectoryFor(const QString &executablePath, QChar separator);

// Where the file dialogs start before a map has been opened or a file saved in this run of the
// window: the program's own folder (lastDirectoryFor) for a portable copy; else the user's
// documents folder, or home when there is none. An installed program's folder (/usr/bin,
// Program Files) is no place for maps, even where an administrator may write there.
QString startDirectoryFor(const QString &programDirectory, bool portableCopy,
                          const QString &documents, const QString &home);

// The file that marks a portable copy: the Windows zip carries it beside the programs; the
// installer never installs it and removes one it finds (tools/windows-build names the file
// in the zip after this).
inline constexpr QStringView kPortableMarker = u"portable.txt";

// Whether the program in programDirectory is a portable copy, told by what the copy is (the
// marker file beside the program), not by whether its folder is writable, which any elevated
// run or writable install folder would make it seem. Never fails.
bool isPortableCopy(const QString &programDirectory);

// The name the save dialog proposes for the configuration of mapPath: the map's file name
// with its last extension replaced by .qcf (or .qcf added). Empty without a map.
QString proposedConfigName(const QString &mapPath);

// The path of the first local file with the suffix (any letter case) among the URLs of a
// drag, or an empty text when there is none. Never fails; a null mimeData gives empty.
QString droppedFile(const QMimeData *mimeData, const QString &suffix);
// The same for the suffix .map.
QString droppedMapFile(const QMimeData *mimeData);
// The paths of every local file with the suffix .map among the URLs of a drag, in their order.
QStringList droppedMapFiles(const QMimeData *mimeData);

// How the status bar and the title name the maps on show (paths as the system writes them):
// one map as "Загружен файл: PATH" and "boiler.map"; a plant of several by their count and
// its first map, "Загружено карт: 3, первая: PATH" and "boiler.map (карт: 3)". The status bar's
// tool tip lists every map, one a line. Empty without a map.
QString loadedMapsPrefix(const QStringList &maps);
QString loadedMapsToolTip(const QStringList &maps);
QString loadedMapsTitle(const QStringList &maps);

// How many maps and how many configuration files the "Последние файлы" menu keeps.
inline constexpr qsizetype kRecentFilesKept = 10;

// recent with path (made absolute) put first: an earlier entry of the same file is dropped,
// and so are the oldest beyond kRecentFilesKept. Never fails.
QStringList withRecentFile(QStringList recent, const QString &path);

// The manual's file name: the usage part of the README, shipped beside the program (Windows)
// or in the program's data folder (/usr/share/map2qcf).
inline const QString kManualFileName = QStringLiteral("map2qcf-manual.md");

// Where the manual of the program in programDirectory is: beside it, or in ../share/map2qcf;
// empty when neither holds it. Never fails.
QString manualPath(const QString &programDirectory);

// The text of the "О программе" box: the version, what the program does, its licence (MIT)
// and where the manual is (manual, empty when none was found). Never fails.
QString aboutText(const QString &version, const QString &manual);

// The window's font: Verdana, regular, 10 points where it is installed; otherwise the face of
// the system's user interface (QFontDatabase's general font) at the same size, never the
// serif face a missing family would otherwise fall back to on Windows. Never fails.
QFont mainFormFont();

// What map2qcf-gui prints instead of opening its window, given its arguments (the program
// first): the version for --version or -v, the usage for --help or -h as the first argument;
// an empty text when the window is to open (the first argument, if any, names a map file).
QString commandLineAnswer(const QStringList &arguments);

// Loads Qt's own texts (file dialogs, message box buttons, the overwrite question) for
// locale into translator from Qt's translations folder; false when that locale has none
// there (Qt's texts then stay English). Never fails otherwise.
bool loadQtTranslations(QTranslator &translator, const QLocale &locale);

// What a node carries, one "Name: value" line per entry, read from its property list: for a
// tag its Address (as shownAddress reads it), Type / TypeInDevice, Region / Access and Comment; for the device its
// Address and ReadingInterval, then the COMPort / COMSpeed of its bus; for the bus its COMSpeed; for a group its number of tags
// ("Число тегов: N"). An entry none of whose properties the list holds (a tag without a
// comment) is left out; other kinds give an empty text. Never fails.
QString nodeToolTip(const ConfigNode &node);

// prefix followed by path, shortened to fit width: first the folders of path are elided in
// their middle, so the file name stays whole; only when even prefix and file name do not fit
// is the whole text elided in its middle. Never fails.
QString elidedPathText(const QString &prefix, const QString &path, const QFontMetrics &metrics,
                       int width);
