#include "cli/ConvertCommand.h"

#include "export/ConfigWriter.h"
#include "import/MapImport.h"
#include "model/ConfigTree.h"
#include "model/Errors.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kProgram = u"map2qcf"_s;

QString helpText()
{
    return u"Использование: map2qcf [--check] [--strict] [-q] [-o ВЫХОД.qcf] MAP...\n"
           u"Преобразует карты регистров Modbus (*.map) в файлы конфигурации OPC-сервера "
           u"(*.qcf).\n"
           u"\n"
           u"Аргументы:\n"
           u"  MAP...                 файлы карт; каждая сохраняется рядом с собой\n"
           u"                         с расширением .qcf\n"
           u"\n"
           u"Параметры:\n"
           u"  -o, --output <файл>    записать конфигурацию в этот файл (только для одной "
           u"карты)\n"
           u"      --check            только проверить: преобразовать карты, ничего не "
           u"записывая,\n"
           u"                         и вывести замечания и ошибки\n"
           u"      --strict           карта с замечаниями считается непреобразованной:\n"
           u"                         её конфигурация не записывается\n"
           u"  -q, --quiet            не выводить замечания (ошибки выводятся)\n"
           u"  -h, --help             показать эту справку\n"
           u"  -v, --version          показать версию\n"
           u"\n"
           u"Замечания о том, что преобразование приняло без явного указания в карте (повтор\n"
           u"имени тега, неизвестный тип данных и т. п.), выводятся в stderr после строки об\n"
           u"успехе: «MAP:N: замечание: текст», не больше %1 на карту.\n"
           u"\n"
           u"Код возврата: 0 - все карты преобразованы, 1 - хотя бы одна не преобразована,\n"
           u"2 - ошибка в командной строке.\n"_s.arg(kPrintedNotesPerMap);
}

// The flag given a value ("--help=1"); empty when there is none.
QString flagWithValue(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        const QString name = argument.section(u'=', 0, 0);
        static const QStringList flags{u"--help"_s, u"--version"_s, u"--check"_s, u"--strict"_s,
                                       u"--quiet"_s};
        if (argument.contains(u'=') && flags.contains(name))
            return name;
    }
    return {};
}

// QCommandLineParser words its own errors in English; these are the ones it can give here.
QString parseErrorText(const QCommandLineParser &parser, const QStringList &arguments)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const QString dashes = unknown.first().size() == 1 ? u"-"_s : u"--"_s;
        return u"неизвестный параметр «%1»"_s.arg(dashes + unknown.first());
    }
    const QString last = arguments.isEmpty() ? QString() : arguments.last();
    if (last == u"-o" || last == u"--output")
        return u"после «%1» нужно указать имя файла конфигурации"_s.arg(last);
    const QString flag = flagWithValue(arguments);
    if (!flag.isEmpty())
        return u"параметр «%1» не принимает значения"_s.arg(flag);
    return u"неверный параметр (%1)"_s.arg(parser.errorText());
}

CommandLine usageError(const QString &error)
{
    CommandLine line;
    line.action = CommandLine::Action::UsageError;
    line.error = error;
    return line;
}

CommandLine checkedConversion(const QStringList &maps, const QStringList &outputs, bool check)
{
    if (check && !outputs.isEmpty())
        return usageError(u"с --check ничего не записывается: -o не допускается"_s);
    if (maps.isEmpty())
        return usageError(u"не указан файл карты (MAP)"_s);
    if (outputs.size() > 1)
        return usageError(u"параметр -o указан больше одного раза"_s);
    if (!outputs.isEmpty() && maps.size() != 1)
        return usageError(u"параметр -o допускается только с одной картой"_s);
    if (!outputs.isEmpty() && outputs.first().isEmpty())
        return usageError(u"пустое имя файла конфигурации после -o"_s);
    CommandLine line;
    line.action = CommandLine::Action::Convert;
    line.maps = maps;
    line.output = outputs.isEmpty() ? QString() : outputs.first();
    return line;
}

void writeFailure(QTextStream &err, const QString &mapPath, const QString &description)
{
    err << mapPath << u": "_s << description << QChar(u'\n');
    err.flush();
}

// Runs work; on a failure reports it as "PATH: description" and gives false.
template <typename Work>
bool reportingFailure(QTextStream &err, const QString &mapPath, Work &&work)
{
    try {
        work();
        return true;
    } catch (...) {
        writeFailure(err, mapPath, describeCurrentFailure());
    }
    return false;
}

// "MAP:N: замечание: text" per note, at most kPrintedNotesPerMap, then a count of the rest.
void writeNotes(QTextStream &err, const QString &mapPath, const ConversionNotes &notes)
{
    const qsizetype printed = qMin(kPrintedNotesPerMap, qsizetype(notes.kept().size()));
    for (qsizetype i = 0; i < printed; ++i) {
        const ConversionNote &note = notes.kept()[size_t(i)];
        err << mapPath;
        if (note.line > 0)
            err << QChar(u':') << note.line;
        err << u": замечание: "_s << note.text << QChar(u'\n');
    }
    if (notes.total() > printed)
        err << mapPath << u": ещё "_s << (notes.total() - printed) << u" замечаний\n"_s;
    err.flush();
}

void loadMap(const QString &mapPath, const QString &outputPath, ConfigTree &tree,
             ConversionNotes *notes)
{
    const QFileInfo map(mapPath);
    const QFileInfo output(outputPath);
    if (!outputPath.isEmpty() && map.exists() && output.exists() &&
        map.canonicalFilePath() == output.canonicalFilePath())
        throw Error(u"файл конфигурации совпадает с файлом карты: \"%1\""_s.arg(outputPath));
    LoadMapFile(mapPath, tree, notes);
}

// Converts one map as the command line says and reports it; false when it counts as failed.
bool convertAndReport(const CommandLine &line, const QString &mapPath, QTextStream &out,
                      QTextStream &err)
{
    const QString outputPath = line.output.isEmpty() ? defaultOutputPath(mapPath) : line.output;
    ConfigTree tree;
    ConversionNotes notes;
    if (!reportingFailure(err, mapPath, [&] {
            loadMap(mapPath, line.check ? QString() : outputPath, tree, &notes);
        }))
        return false;
    const bool refused = line.strict && !notes.isEmpty();
    if (!line.check && !refused) {
        if (!reportingFailure(err, mapPath, [&] { SaveConfigDocument(tree, outputPath); }))
            return false;
        out << mapPath << u": конфигурация записана в "_s << outputPath << QChar(u'\n');
        out.flush();
    }
    if (!line.quiet)
        writeNotes(err, mapPath, notes);
    if (refused) {
        writeFailure(err, mapPath,
                     u"конфигурация не записана: замечаний %1, а задан --strict"_s.arg(
                         notes.total()));
        return false;
    }
    if (line.check) {
        out << mapPath << u": проверено, замечаний: "_s << notes.total() << QChar(u'\n');
        out.flush();
    }
    return true;
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption output(QStringList{u"o"_s, u"output"_s}, QString(), u"файл"_s);
    const QCommandLineOption help(QStringList{u"h"_s, u"help"_s});
    const QCommandLineOption version(QStringList{u"v"_s, u"version"_s});
    const QCommandLineOption check(u"check"_s);
    const QCommandLineOption strict(u"strict"_s);
    const QCommandLineOption quiet(QStringList{u"q"_s, u"quiet"_s});
    parser.addOptions({output, help, version, check, strict, quiet});
    if (!parser.parse(arguments))
        return usageError(parseErrorText(parser, arguments));
    CommandLine line;
    if (parser.isSet(help)) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (parser.isSet(version)) {
        line.action = CommandLine::Action::Version;
        return line;
    }
    CommandLine conversion =
        checkedConversion(parser.positionalArguments(), parser.values(output), parser.isSet(check));
    conversion.check = parser.isSet(check);
    conversion.strict = parser.isSet(strict);
    conversion.quiet = parser.isSet(quiet);
    return conversion;
}

QString defaultOutputPath(const QString &mapPath)
{
    const qsizetype nameStart = mapPath.lastIndexOf(u'/') + 1;
    const qsizetype dot = mapPath.lastIndexOf(u'.');
    const QString stem = dot > nameStart ? mapPath.left(dot) : mapPath;
    return stem + u".qcf"_s;
}

void convertMap(const QString &mapPath, const QString &outputPath, ConversionNotes *notes)
{
    ConfigTree tree;
    loadMap(mapPath, outputPath, tree, notes);
    SaveConfigDocument(tree, outputPath);
}

void checkMap(const QString &mapPath, ConversionNotes &notes)
{
    ConfigTree tree;
    loadMap(mapPath, QString(), tree, &notes);
}

int runConvertCommand(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const CommandLine line = parseCommandLine(arguments);
    switch (line.action) {
    case CommandLine::Action::Help:
        out << helpText();
        return ExitConverted;
    case CommandLine::Action::Version:
        out << kProgram << QChar(u' ') << QStringLiteral(M2Q_VERSION) << QChar(u'\n');
        return ExitConverted;
    case CommandLine::Action::UsageError:
        err << kProgram << u": "_s << line.error << QChar(u'\n')
            << u"Справка: map2qcf --help\n"_s;
        return ExitUsage;
    case CommandLine::Action::Convert:
        break;
    }
    bool allConverted = true;
    for (const QString &map : line.maps)
        allConverted = convertAndReport(line, map, out, err) && allConverted;
    return allConverted ? ExitConverted : ExitFailed;
}
