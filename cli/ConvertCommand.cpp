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
    return u"Использование: map2qcf [-o ВЫХОД.qcf] MAP...\n"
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
           u"  -h, --help             показать эту справку\n"
           u"  -v, --version          показать версию\n"
           u"\n"
           u"Код возврата: 0 - все карты преобразованы, 1 - хотя бы одна не преобразована,\n"
           u"2 - ошибка в командной строке.\n"_s;
}

// The flag given a value ("--help=1"); empty when there is none.
QString flagWithValue(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        const QString name = argument.section(u'=', 0, 0);
        if (argument.contains(u'=') && (name == u"--help" || name == u"--version"))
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

CommandLine checkedConversion(const QStringList &maps, const QStringList &outputs)
{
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

// Converts one map and reports it; false when it failed.
bool convertAndReport(const QString &mapPath, const QString &outputPath, QTextStream &out,
                      QTextStream &err)
{
    try {
        convertMap(mapPath, outputPath);
    } catch (...) {
        writeFailure(err, mapPath, describeCurrentFailure());
        return false;
    }
    out << mapPath << u": конфигурация записана в "_s << outputPath << QChar(u'\n');
    out.flush();
    return true;
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption output(QStringList{u"o"_s, u"output"_s}, QString(), u"файл"_s);
    const QCommandLineOption help(QStringList{u"h"_s, u"help"_s});
    const QCommandLineOption version(QStringList{u"v"_s, u"version"_s});
    parser.addOptions({output, help, version});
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
    return checkedConversion(parser.positionalArguments(), parser.values(output));
}

QString defaultOutputPath(const QString &mapPath)
{
    const qsizetype nameStart = mapPath.lastIndexOf(u'/') + 1;
    const qsizetype dot = mapPath.lastIndexOf(u'.');
    const QString stem = dot > nameStart ? mapPath.left(dot) : mapPath;
    return stem + u".qcf"_s;
}

void convertMap(const QString &mapPath, const QString &outputPath)
{
    const QFileInfo map(mapPath);
    const QFileInfo output(outputPath);
    if (map.exists() && output.exists() && map.canonicalFilePath() == output.canonicalFilePath())
        throw Error(u"файл конфигурации совпадает с файлом карты: \"%1\""_s.arg(outputPath));
    ConfigTree tree;
    LoadMapFile(mapPath, tree);
    SaveConfigDocument(tree, outputPath);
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
    for (const QString &map : line.maps) {
        const QString output = line.output.isEmpty() ? defaultOutputPath(map) : line.output;
        allConverted = convertAndReport(map, output, out, err) && allConverted;
    }
    return allConverted ? ExitConverted : ExitFailed;
}
