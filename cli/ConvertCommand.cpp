#include "cli/ConvertCommand.h"

#include "cli/FileIdentity.h"
#include "cli/StandardStreams.h"

#include "export/ConfigWriter.h"
#include "import/MapImport.h"
#include "model/ConfigTree.h"
#include "model/Errors.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kProgram = u"map2qcf"_s;
// The name that stands for the standard input as MAP and for the standard output after -o.
const QString kStandardStream = u"-"_s;

QString helpText()
{
    return u"Использование: map2qcf [--check] [--strict] [-q] [-o ВЫХОД.qcf] MAP...\n"
           u"Преобразует карты регистров Modbus (*.map) в файлы конфигурации OPC-сервера "
           u"(*.qcf).\n"
           u"\n"
           u"Аргументы:\n"
           u"  MAP...                 файлы карт; каждая сохраняется рядом с собой\n"
           u"                         с расширением .qcf; «-» - стандартный ввод\n"
           u"                         (только вместе с -o или --check)\n"
           u"\n"
           u"Параметры:\n"
           u"  -o, --output <файл>    записать конфигурацию в этот файл (только для одной "
           u"карты);\n"
           u"                         «-» - в стандартный вывод (сообщение об успехе\n"
           u"                         тогда идёт в стандартный поток ошибок)\n"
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
    if (outputs.isEmpty() && !check && maps.contains(kStandardStream))
        return usageError(u"для карты со стандартного ввода («-») нужен параметр -o"_s);
    CommandLine line;
    line.action = CommandLine::Action::Convert;
    line.maps = maps;
    line.output = outputs.isEmpty() ? QString() : outputs.first();
    return line;
}

// The standard input or output as an open file, in binary mode: the map and the document
// are bytes, and on Windows a text-mode stream would turn LF into CR LF and back.
bool openStandardStream(QFile &file, FILE *stream, QIODevice::OpenMode mode)
{
#ifdef Q_OS_WIN
    _setmode(_fileno(stream), _O_BINARY);
#endif
    return file.open(stream, mode | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
}

// The standard input or output by its C library descriptor.
int descriptorOf(FILE *stream)
{
#ifdef Q_OS_WIN
    return _fileno(stream);
#else
    return fileno(stream);
#endif
}

// One run of the command over its maps. It knows every map of the run and every file it has
// written, so that no map's output destroys a map still to be read or a configuration just
// written for another map.
class ConvertRun
{
public:
    ConvertRun(const CommandLine &line, const StandardStreams &streams, QTextStream &out,
               QTextStream &err)
        : m_line(line)
        , m_streams(streams)
        , m_out(out)
        , m_err(err)
    {
        for (const QString &map : line.maps) {
            const auto identity = map == kStandardStream ? identityOfDescriptor(descriptorOf(stdin))
                                                         : identityOf(map);
            if (identity)
                m_inputs.push_back(*identity);
        }
    }

    // Converts one map and reports it; false when it counts as failed. Every failure, memory
    // running out included, is that map's alone: the run goes on with the next one.
    bool convert(const QString &mapPath)
    {
        try {
            return convertOrThrow(mapPath);
        } catch (...) {
            writeFailure(mapPath);
        }
        return false;
    }

private:
    bool convertOrThrow(const QString &mapPath);
    void refuseUnsafeOutput(const QString &mapPath, const QString &outputPath) const;
    void loadMap(const QString &mapPath, ConfigTree &tree, ConversionNotes &notes) const;
    void saveConfig(const ConfigTree &tree, const QString &outputPath);
    QTextStream &successStream(const QString &outputPath) const;
    void writeNotes(const QString &mapPath, const ConversionNotes &notes);
    void writeFailure(const QString &mapPath) noexcept;
    void writeFailure(const QString &mapPath, const QStringList &lines);

    const CommandLine &m_line;
    const StandardStreams &m_streams;
    QTextStream &m_out;
    QTextStream &m_err;
    std::vector<FileIdentity> m_inputs; // every map of the run that could be looked at
    std::vector<FileIdentity> m_written; // every configuration file written so far
};

bool ConvertRun::convertOrThrow(const QString &mapPath)
{
    const QString outputPath = m_line.output.isEmpty() ? defaultOutputPath(mapPath) : m_line.output;
    if (!m_line.check)
        refuseUnsafeOutput(mapPath, outputPath);
    ConfigTree tree;
    ConversionNotes notes;
    loadMap(mapPath, tree, notes);
    const bool refused = m_line.strict && !notes.isEmpty();
    if (!m_line.check && !refused) {
        QTextStream &report = successStream(outputPath); // before the output is replaced
        saveConfig(tree, outputPath);
        report << printable(mapPath) << u": конфигурация записана в "_s << printable(outputPath)
               << QChar(u'\n');
        report.flush();
    }
    if (!m_line.quiet)
        writeNotes(mapPath, notes);
    if (refused) {
        writeFailure(mapPath, {u"конфигурация не записана: замечаний %1, а задан --strict"_s.arg(
                                  notes.total())});
        return false;
    }
    if (m_line.check) {
        m_out << printable(mapPath) << u": проверено, замечаний: "_s << notes.total()
              << QChar(u'\n');
        m_out.flush();
    }
    return true;
}

// An output that is one of the run's maps (by any name) would destroy a map before or after it
// is read; one that this run has already written would silently lose the other map's result.
void ConvertRun::refuseUnsafeOutput(const QString &mapPath, const QString &outputPath) const
{
    if (outputPath == kStandardStream)
        return;
    const std::optional<FileIdentity> output = identityOf(outputPath);
    if (!output)
        return;
    const auto map = mapPath == kStandardStream ? identityOfDescriptor(descriptorOf(stdin))
                                                : identityOf(mapPath);
    if (map == output)
        throw Error(u"файл конфигурации совпадает с файлом карты: \"%1\""_s.arg(outputPath));
    if (std::ranges::find(m_inputs, *output) != m_inputs.end())
        throw Error(u"файл конфигурации \"%1\" - одна из карт этого запуска"_s.arg(outputPath));
    if (std::ranges::find(m_written, *output) != m_written.end())
        throw Error(u"файл конфигурации \"%1\" уже записан для другой карты этого запуска"_s.arg(
            outputPath));
}

void ConvertRun::loadMap(const QString &mapPath, ConfigTree &tree, ConversionNotes &notes) const
{
    if (mapPath != kStandardStream) {
        LoadMapFile(mapPath, tree, &notes);
        return;
    }
    if (m_streams.inputClosed)
        throw FileError::cannotOpen(mapPath, u"стандартный ввод закрыт"_s);
    QFile input;
    if (!openStandardStream(input, stdin, QIODevice::ReadOnly))
        throw FileError::cannotOpen(mapPath, input.errorString());
    LoadMapStream(input, mapPath, tree, &notes);
}

void ConvertRun::saveConfig(const ConfigTree &tree, const QString &outputPath)
{
    if (outputPath == kStandardStream) {
        QFile output;
        if (!openStandardStream(output, stdout, QIODevice::WriteOnly))
            throw FileError::cannotCreate(outputPath, output.errorString());
        SaveConfigStream(tree, output, outputPath);
        return;
    }
    SaveConfigDocument(tree, outputPath);
    if (const auto written = identityOf(outputPath))
        m_written.push_back(*written);
}

// With the document on the standard output (by "-" or by any name of the file the output goes
// to, such as /dev/stdout), the report of success goes to the error stream, so that the output
// holds nothing but the document.
QTextStream &ConvertRun::successStream(const QString &outputPath) const
{
    if (outputPath == kStandardStream)
        return m_err;
    const auto output = identityOf(outputPath);
    return output && output == identityOfDescriptor(descriptorOf(stdout)) ? m_err : m_out;
}

// "MAP:N: замечание: text" per note, at most kPrintedNotesPerMap, then a count of the rest
// (worded "не показано замечаний: K", which reads right in Russian for every K).
void ConvertRun::writeNotes(const QString &mapPath, const ConversionNotes &notes)
{
    const QString shownMap = printable(mapPath);
    const qsizetype printed = qMin(kPrintedNotesPerMap, qsizetype(notes.kept().size()));
    for (qsizetype i = 0; i < printed; ++i) {
        const ConversionNote &note = notes.kept()[size_t(i)];
        m_err << shownMap;
        if (note.line > 0)
            m_err << QChar(u':') << note.line;
        m_err << u": замечание: "_s << printable(note.text) << QChar(u'\n');
    }
    if (notes.total() > printed)
        m_err << shownMap << u": не показано замечаний: "_s << (notes.total() - printed)
              << QChar(u'\n');
    m_err.flush();
}

// "PATH: description" for the failure being handled.
void ConvertRun::writeFailure(const QString &mapPath) noexcept
{
    try {
        writeFailure(mapPath, describeCurrentFailureLines());
    } catch (...) {
        // Out of memory even for the message: say so without making a text.
        fputs("map2qcf: недостаточно памяти\n", stderr);
    }
}

void ConvertRun::writeFailure(const QString &mapPath, const QStringList &lines)
{
    m_err << printable(mapPath) << u": "_s;
    for (const QString &line : lines)
        m_err << printable(line) << QChar(u'\n');
    m_err.flush();
}

// The reports on the standard output, all written: a report lost on a full disk or a closed
// stream must not pass for success.
bool reportsWritten(QTextStream &out, const StandardStreams &streams, QTextStream &err)
{
    out.flush();
    if (out.status() == QTextStream::Ok)
        return true;
    const QString reason = streams.outputClosed ? u"стандартный вывод закрыт"_s
        : out.device()                          ? out.device()->errorString()
                                                : QString();
    err << kProgram << u": не удаётся вывести отчёт в стандартный вывод: "_s << reason
        << QChar(u'\n');
    err.flush();
    return false;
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
    // Either separator on Windows; on other systems a backslash belongs to the name.
    const qsizetype nameStart = QDir::fromNativeSeparators(mapPath).lastIndexOf(u'/') + 1;
    const qsizetype dot = mapPath.lastIndexOf(u'.');
    const QString stem = dot > nameStart ? mapPath.left(dot) : mapPath;
    return stem + u".qcf"_s;
}

int runConvertCommand(const QStringList &arguments, const StandardStreams &streams,
                      QTextStream &out, QTextStream &err)
{
    const CommandLine line = parseCommandLine(arguments);
    switch (line.action) {
    case CommandLine::Action::Help:
        out << helpText();
        return reportsWritten(out, streams, err) ? ExitConverted : ExitFailed;
    case CommandLine::Action::Version:
        out << kProgram << QChar(u' ') << QStringLiteral(M2Q_VERSION) << QChar(u'\n');
        return reportsWritten(out, streams, err) ? ExitConverted : ExitFailed;
    case CommandLine::Action::UsageError:
        err << kProgram << u": "_s << printable(line.error) << QChar(u'\n')
            << u"Справка: map2qcf --help\n"_s;
        return ExitUsage;
    case CommandLine::Action::Convert:
        break;
    }
    ConvertRun run(line, streams, out, err);
    bool allConverted = true;
    for (const QString &map : line.maps)
        allConverted = run.convert(map) && allConverted;
    if (!reportsWritten(out, streams, err))
        return ExitFailed;
    return allConverted ? ExitConverted : ExitFailed;
}
