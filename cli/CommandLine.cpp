/*
 * Turns the arguments into a checked CommandLine, and loads and saves what that line names.
 * Parsing collects the options, then one of two paths checks them, for a conversion or for a
 * comparison with an old file; the first broken rule becomes a UsageError line instead of an
 * exception. The checks depend on order, since later ones read the maps, output and old file that
 * earlier steps stored in the line. The loading functions take a line that passed these checks,
 * choose between a single map and a plant, and treat "-" as a standard stream.
 */
#include "cli/CommandLine.h"

#include "cli/StandardStreams.h"
#include "export/ConfigWriter.h"
#include "export/UpdatedSave.h"
#include "import/MapImport.h"
#include "import/ConversionNotes.h"
#include "import/PlantImport.h"
#include "model/Errors.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// The flag given a value ("--help=1"); empty when there is none.
QString flagWithValue(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        const QString name = argument.section(u'=', 0, 0);
        static const QStringList flags{u"--help"_s, u"--version"_s, u"--check"_s, u"--strict"_s,
                                       u"--quiet"_s, u"--verbose"_s};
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
        // The parser gives unknown names without their dashes, so the length decides how many are
        // put back: x becomes -x, and foo becomes --foo.
        const QString dashes = unknown.first().size() == 1 ? u"-"_s : u"--"_s;
        return u"неизвестный параметр «%1»"_s.arg(dashes + unknown.first());
    }
    // An option that takes a value uses up the next argument whatever it is, so a missing value
    // can only show at the end of the line; that is why looking at the last argument is enough.
    const QString last = arguments.isEmpty() ? QString() : arguments.last();
    if (last == u"-o" || last == u"--output")
        return u"после «%1» нужно указать имя файла конфигурации"_s.arg(last);
    if (last == u"--diff" || last == u"--update")
        return u"после «%1» нужно указать старый файл конфигурации"_s.arg(last);
    if (last == u"--old-map")
        return u"после «--old-map» нужно указать прежний файл карты"_s;
    if (last == u"--port")
        return u"после «--port» нужно указать порт и карту: N=MAP"_s;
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

bool sameMapArgument(const QString &first, const QString &second)
{
    // The comparison is of text alone: ./a.map and d/../a.map both equal a.map, but a relative and
    // an absolute path to one file differ.
    return QDir::cleanPath(first) == QDir::cleanPath(second);
}

// The --port values "N=MAP" into line.fixedPorts: N a port number from 1, MAP one of the maps,
// each map at most once. An error's text, or empty.
QString readFixedPorts(const QStringList &values, CommandLine &line)
{
    for (const QString &value : values) {
        const qsizetype equals = value.indexOf(u'=');
        bool isNumber = false;
        // With no "=" or nothing before it, isNumber stays false and the test below refuses the
        // value; a number too large for int fails the same way. For 3=a.map the port is 3.
        const int port = equals > 0 ? value.left(equals).toInt(&isNumber) : 0;
        if (!isNumber || port < 1)
            return u"для --port нужен номер порта от 1 и карта: N=MAP («%1»)"_s.arg(value);
        // The split is at the first "=", so the map's own name may contain one: 3=a=b.map gives
        // a=b.map.
        const QString map = value.mid(equals + 1);
        if (std::none_of(line.maps.cbegin(), line.maps.cend(),
                         [&](const QString &given) { return sameMapArgument(given, map); }))
            return u"--port %1: карты «%2» нет среди карт (MAP)"_s.arg(value, map);
        // A second port for one map is refused even under another spelling, such as 3=a.map with
        // 4=./a.map. Two different maps may name the same port as far as this check goes.
        for (const auto &[fixedMap, fixedPort] : line.fixedPorts) {
            if (sameMapArgument(fixedMap, map))
                return u"для карты «%1» --port указан больше одного раза"_s.arg(map);
        }
        line.fixedPorts.emplace_back(map, port);
    }
    return {};
}

// -o with several maps, or with --port, is a plant: one configuration of all its maps, each
// read by name (the standard input cannot stand for one controller among others).
QString plantRefusal(const CommandLine &line)
{
    // A --diff line never has an output, so this rule is limited to lines without an oldConfig;
    // with one, --port is allowed.
    if (!line.fixedPorts.empty() && line.output.isEmpty() && line.oldConfig.isEmpty())
        return u"--port допускается только с -o: все карты в одну конфигурацию"_s;
    // Several maps make a conversion a plant only with -o: a.map and b.map without it are separate
    // conversions, and may include "-" under --check. With an old configuration the maps and ports
    // alone decide.
    const bool plant = line.oldConfig.isEmpty() ? line.isPlant() : line.hasPlantMaps();
    if (plant && line.maps.contains(kStandardStream))
        return u"в конфигурации из нескольких карт или с --port карта со стандартного ввода "
               u"(«-») не допускается: укажите файл карты"_s;
    return {};
}

CommandLine checkedConversion(const QStringList &maps, const QStringList &outputs, bool check,
                              const QStringList &ports = {})
{
    // The first broken rule gives the error. An update uses these checks too, with check false and
    // no ports, so a rule added here applies to --update as well.
    if (check && !outputs.isEmpty())
        return usageError(u"с --check ничего не записывается: -o не допускается"_s);
    if (maps.isEmpty())
        return usageError(u"не указан файл карты (MAP)"_s);
    if (outputs.size() > 1)
        return usageError(u"параметр -o указан больше одного раза"_s);
    // An empty name must be stopped here, because from now on an empty line.output means that -o
    // was not given.
    if (!outputs.isEmpty() && outputs.first().isEmpty())
        return usageError(u"пустое имя файла конфигурации после -o"_s);
    // The default output name is made from the map's, and "-" has none to make it from; --check
    // needs no output.
    if (outputs.isEmpty() && !check && maps.contains(kStandardStream))
        return usageError(u"для карты со стандартного ввода («-») нужен параметр -o"_s);
    CommandLine line;
    line.action = CommandLine::Action::Convert;
    line.maps = maps;
    line.output = outputs.isEmpty() ? QString() : outputs.first();
    line.check = check;
    // readFixedPorts compares with line.maps, and plantRefusal then needs both output and
    // fixedPorts, so the fields are filled in this order.
    if (const QString error = readFixedPorts(ports, line); !error.isEmpty())
        return usageError(error);
    if (const QString error = plantRefusal(line); !error.isEmpty())
        return usageError(error);
    return line;
}

// --diff OLD NEW and --update OLD.qcf MAP: one map or file each, and the old file is read
// from its name; --old-map only where an update is made or previewed.
// A plant's maps for --diff and --update: all of them maps, and -o for the update; one map
// takes one --old-map. An error's text, or empty.
QString plantComparisonRefusal(const CommandLine &line, const QString &option)
{
    // A single map without --port has one previous map at most. With --port, even a single map
    // counts as a plant and may take several --old-map files.
    if (!line.hasPlantMaps()) {
        if (line.oldMaps.size() > 1)
            return u"параметр --old-map указан больше одного раза"_s;
        return {};
    }
    // defaultOutputPath works from one map's name, so a plant has no default place to be written.
    if (line.action == CommandLine::Action::Update && line.output.isEmpty())
        return u"для --update из нескольких карт или с --port нужен -o"_s;
    // A plain comparison takes exactly one file on each side, so a plant is refused when the old
    // file is a map or a configuration stands among the new maps, as in --diff a.map b.map c.map.
    if (isMapFileName(line.oldConfig)
        || std::any_of(line.maps.cbegin(), line.maps.cend(), isConfigFileName))
        return u"для %1 нужна ровно одна карта (MAP)"_s.arg(option);
    return plantRefusal(line);
}

CommandLine checkedComparison(const QCommandLineParser &parser, const QString &diff,
                              const QString &update, const QStringList &outputs,
                              const QStringList &ports)
{
    // parseCommandLine passes a null string for an option that is absent, so isNull tells which
    // one was given, and isEmpty below tests the file name. With both given, option is not used:
    // the next check refuses the line.
    const QString option = diff.isNull() ? u"--update"_s : u"--diff"_s;
    const QString old = diff.isNull() ? update : diff;
    if (!diff.isNull() && !update.isNull())
        return usageError(u"--diff и --update не допускаются вместе"_s);
    if (old.isEmpty() || old == kStandardStream)
        return usageError(u"для %1 нужен старый файл конфигурации по имени"_s.arg(option));
    if (parser.isSet(u"check"_s))
        return usageError(u"--check не допускается вместе с %1"_s.arg(option));
    if (!diff.isNull() && (!outputs.isEmpty() || parser.isSet(u"strict"_s)))
        return usageError(u"--diff ничего не записывает: -o и --strict не допускаются"_s);
    if (diff.isNull() && parser.isSet(u"verbose"_s))
        return usageError(u"--verbose допускается только с --diff"_s);
    const QStringList maps = parser.positionalArguments();
    if (maps.isEmpty())
        return usageError(u"для %1 нужна ровно одна карта (MAP)"_s.arg(option));
    const QStringList oldMaps = parser.values(u"old-map"_s);
    if (oldMaps.contains(QString()) || oldMaps.contains(kStandardStream))
        return usageError(u"для --old-map нужен файл карты по имени"_s);
    CommandLine line;
    if (diff.isNull()) {
        // The ports are not passed here: oldConfig is still empty, and plantRefusal would answer
        // --port without -o with the conversion's message. They are read below, once, for both
        // actions.
        line = checkedConversion(maps, outputs, false);
        if (line.action == CommandLine::Action::UsageError)
            return line;
        line.action = CommandLine::Action::Update;
    } else {
        line.action = CommandLine::Action::Diff;
        line.maps = maps;
        // A previous map has a use only in a preview: old.qcf with new.map passes, old.map with
        // new.map does not. maps.first() relies on the empty check above.
        if (!oldMaps.isEmpty() && !isUpdatePreview(old, maps.first()))
            return usageError(u"--old-map допускается с --diff только для файла конфигурации и "
                              u"карты (СТАРЫЙ.qcf MAP)"_s);
    }
    // oldConfig must be set before plantComparisonRefusal, whose call to plantRefusal reads it to
    // tell a comparison from a conversion.
    line.oldConfig = old;
    line.oldMaps = oldMaps;
    if (const QString error = readFixedPorts(ports, line); !error.isEmpty())
        return usageError(error);
    if (const QString error = plantComparisonRefusal(line, option); !error.isEmpty())
        return usageError(error);
    line.verbose = parser.isSet(u"verbose"_s);
    return line;
}

} // namespace

QString commandHelpText()
{
    return u"Использование: map2qcf [--check] [--strict] [-q] [-o ВЫХОД.qcf] MAP...\n"
           u"       map2qcf [--strict] [-q] -o УСТАНОВКА.qcf [--port N=MAP]... MAP MAP...\n"
           u"       map2qcf --diff СТАРЫЙ.qcf [--old-map ПРЕЖНЯЯ.map] [--verbose] MAP\n"
           u"       map2qcf --diff СТАРЫЙ.qcf|СТАРАЯ.map НОВЫЙ.qcf|НОВАЯ.map\n"
           u"       map2qcf --update СТАРЫЙ.qcf [--old-map ПРЕЖНЯЯ.map] [--strict] [-q]\n"
           u"               [-o НОВЫЙ.qcf] MAP\n"
           u"       map2qcf --diff|--update УСТАНОВКА.qcf [-o НОВАЯ.qcf] [--port N=MAP]...\n"
           u"               [--old-map ПРЕЖНЯЯ.map]... MAP MAP...\n"
           u"Преобразует карты регистров Modbus (*.map) в файлы конфигурации OPC-сервера "
           u"(*.qcf).\n"
           u"\n"
           u"Аргументы:\n"
           u"  MAP...                 файлы карт; каждая сохраняется рядом с собой\n"
           u"                         с расширением .qcf; «-» - стандартный ввод\n"
           u"                         (только вместе с -o или --check)\n"
           u"\n"
           u"Параметры:\n"
           u"  -o, --output <файл>    записать конфигурацию в этот файл; с несколькими\n"
           u"                         картами - одну конфигурацию установки: по устройству\n"
           u"                         на карту (имя - имя файла карты), по шине на порт\n"
           u"                         COM; «-» - в стандартный вывод (сообщение об успехе\n"
           u"                         тогда идёт в стандартный поток ошибок)\n"
           u"      --port <N=MAP>     с -o, --diff или --update: поставить контроллер карты\n"
           u"                         MAP на порт COMN (иначе - на первый порт, где он\n"
           u"                         может быть); устройства установки сопоставляются\n"
           u"                         по имени\n"
           u"      --check            только проверить: преобразовать карты, ничего не "
           u"записывая,\n"
           u"                         и вывести замечания и ошибки\n"
           u"      --strict           карта с замечаниями считается непреобразованной:\n"
           u"                         её конфигурация не записывается\n"
           u"  -q, --quiet            не выводить замечания (ошибки выводятся)\n"
           u"      --diff <файл>      показать, что --update изменит в этом файле\n"
           u"                         конфигурации: строка на каждое изменение («+», «-»,\n"
           u"                         «~»), затем итог; сохраняемые настройки только\n"
           u"                         считаются. Два файла .qcf или две карты - просто\n"
           u"                         сравнить их\n"
           u"      --update <файл>    преобразовать карту, сохранив из этого файла\n"
           u"                         конфигурации настройки, сделанные в сервере\n"
           u"                         («=» … (сохранено)); выход по умолчанию - рядом с\n"
           u"                         картой; если это тот же файл, прежний сохраняется\n"
           u"                         как <файл>.bak\n"
           u"      --old-map <файл>   карта, из которой был сделан старый файл конфигурации:\n"
           u"                         с ней --diff и --update отличают настройки сервера\n"
           u"                         от изменений карты и сохраняют узлы, добавленные\n"
           u"                         в сервере; для установки - каждая её прежняя карта\n"
           u"                         (с --port карты MAP того же имени устройства)\n"
           u"      --verbose          с --diff: перечислить и сохраняемые настройки\n"
           u"  -h, --help             показать эту справку\n"
           u"  -v, --version          показать версию\n"
           u"\n"
           u"Замечания о том, что преобразование приняло без явного указания в карте (повтор\n"
           u"имени тега, неизвестный тип данных и т. п.), выводятся в stderr после строки об\n"
           u"успехе: «MAP:N: замечание: текст», не больше %1 на карту.\n"
           u"\n"
           u"Код возврата: 0 - все карты преобразованы, 1 - хотя бы одна не преобразована,\n"
           u"2 - ошибка в командной строке (и для --update: старый файл не читается).\n"
           u"С --diff: 0 - различий нет, 1 - есть, 2 - ошибка в командной строке или файл\n"
           u"не читается.\n"_s.arg(kPrintedNotesPerMap);
}

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption output(QStringList{u"o"_s, u"output"_s}, QString(), u"файл"_s);
    const QCommandLineOption help(QStringList{u"h"_s, u"help"_s});
    const QCommandLineOption version(QStringList{u"v"_s, u"version"_s});
    const QCommandLineOption check(u"check"_s);
    const QCommandLineOption strict(u"strict"_s);
    const QCommandLineOption quiet(QStringList{u"q"_s, u"quiet"_s});
    const QCommandLineOption diff(u"diff"_s, QString(), u"файл"_s);
    const QCommandLineOption update(u"update"_s, QString(), u"файл"_s);
    const QCommandLineOption oldMap(u"old-map"_s, QString(), u"файл"_s);
    const QCommandLineOption verbose(u"verbose"_s);
    const QCommandLineOption port(u"port"_s, QString(), u"N=MAP"_s);
    parser.addOptions(
        {output, help, version, check, strict, quiet, diff, update, oldMap, verbose, port});
    // parse, unlike process, neither prints nor exits, so a parser error comes back as a
    // UsageError line for runCommand to print.
    if (!parser.parse(arguments))
        return usageError(parseErrorText(parser, arguments));
    CommandLine line;
    // Help wins over version, and both over the rules below: --help --check -o a.qcf shows the
    // help. Errors from the parser itself come earlier still.
    if (parser.isSet(help)) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (parser.isSet(version)) {
        line.action = CommandLine::Action::Version;
        return line;
    }
    if (parser.isSet(diff) || parser.isSet(update)) {
        const QStringList diffs = parser.values(diff);
        const QStringList updates = parser.values(update);
        // values keeps each occurrence of an option, which lets a repeated one be refused rather
        // than one of them silently winning.
        if (diffs.size() > 1 || updates.size() > 1)
            return usageError(u"старый файл конфигурации указан больше одного раза"_s);
        CommandLine comparison =
            checkedComparison(parser, diffs.isEmpty() ? QString() : diffs.first(),
                              updates.isEmpty() ? QString() : updates.first(), parser.values(output),
                              parser.values(port));
        comparison.strict = parser.isSet(strict);
        comparison.quiet = parser.isSet(quiet);
        return comparison;
    }
    if (parser.isSet(oldMap))
        return usageError(u"--old-map допускается только с --diff или --update"_s);
    if (parser.isSet(verbose))
        return usageError(u"--verbose допускается только с --diff"_s);
    CommandLine conversion = checkedConversion(parser.positionalArguments(), parser.values(output),
                                               parser.isSet(check), parser.values(port));
    conversion.strict = parser.isSet(strict);
    conversion.quiet = parser.isSet(quiet);
    return conversion;
}

bool isConfigFileName(const QString &path)
{
    return path.endsWith(u".qcf"_s, Qt::CaseInsensitive);
}

bool isMapFileName(const QString &path)
{
    return path.endsWith(u".map"_s, Qt::CaseInsensitive);
}

bool isUpdatePreview(const QString &oldPath, const QString &otherPath)
{
    // A name with neither extension counts as a configuration on the old side and as a map on the
    // new one: /dev/stdin with b.txt is a preview, a.map with b.map is not.
    return !isMapFileName(oldPath) && !isConfigFileName(otherPath);
}

QString defaultOutputPath(const QString &mapPath)
{
    // Either separator on Windows; on other systems a backslash belongs to the name.
    const qsizetype nameStart = QDir::fromNativeSeparators(mapPath).lastIndexOf(u'/') + 1;
    const qsizetype dot = mapPath.lastIndexOf(u'.');
    // The dot must lie after the first character of the name. For dir.d/pump the dot is at 3 and
    // the name starts at 6, so .qcf is appended; .map has both at 0 and becomes .map.qcf; a.b.map
    // becomes a.b.qcf.
    const QString stem = dot > nameStart ? mapPath.left(dot) : mapPath;
    return stem + u".qcf"_s;
}

void loadMapArgument(const QString &mapPath, const StandardStreams &streams, ConfigTree &tree,
                     ConversionNotes *notes)
{
    if (mapPath != kStandardStream) {
        LoadMapFile(mapPath, tree, notes);
        return;
    }
    // Asked before stdin is opened, since the number of a closed descriptor can be reused by a
    // file opened later, which would then be read as the map.
    if (streams.inputClosed)
        throw FileError::cannotOpen(mapPath, u"стандартный ввод закрыт"_s);
    QFile input;
    if (!openStandardStream(input, stdin, QIODevice::ReadOnly))
        throw FileError::cannotOpen(mapPath, input.errorString());
    LoadMapStream(input, mapPath, tree, notes);
}

namespace {

// The plant of paths, each map on the --port given to the MAP argument that sameController
// takes for the same controller's, on none without one.
template <typename SameController>
std::vector<PlantMap> plantWithFixedPorts(const QStringList &paths, const CommandLine &line,
                                          SameController sameController)
{
    std::vector<PlantMap> plant;
    plant.reserve(size_t(paths.size()));
    for (const QString &path : paths) {
        // The paths keep their order, and the first matching --port is taken. Port 0 means that
        // none is fixed, which cannot clash with a given one because readFixedPorts refuses values
        // below 1.
        const auto fixed = std::ranges::find_if(line.fixedPorts, [&](const auto &given) {
            return sameController(given.first, path);
        });
        plant.push_back({path, nullptr, fixed == line.fixedPorts.cend() ? 0 : fixed->second});
    }
    return plant;
}

} // namespace

std::vector<PlantController> loadPlantArguments(const CommandLine &line, ConfigTree &tree,
                                                PlantNotes notes)
{
    return LoadPlant(plantWithFixedPorts(line.maps, line, sameMapArgument), tree, notes);
}

void loadPreviousPlant(const CommandLine &line, ConfigTree &tree)
{
    // A previous map has a path of its own, so it is matched to a --port by device name, not by
    // path as the new maps are.
    const auto sameDevice = [](const QString &given, const QString &previous) {
        return PlantDeviceName(given) == PlantDeviceName(previous);
    };
    LoadPreviousPlant(plantWithFixedPorts(line.oldMaps, line, sameDevice), tree);
}

ConvertedMaps loadMapArguments(const CommandLine &line, const StandardStreams &streams,
                               ConfigTree &tree, bool withNotes)
{
    ConvertedMaps converted;
    if (!line.hasPlantMaps()) {
        // The entry is added before loading so that its notes are filled in place; nothing else is
        // appended, so the reference stays valid. line.maps must not be empty, which
        // parseCommandLine ensures for a conversion, a comparison and an update.
        ConversionNotes &notes = converted.emplace_back(line.maps.first(), ConversionNotes()).second;
        loadMapArgument(line.maps.first(), streams, tree, withNotes ? &notes : nullptr);
        return converted;
    }
    for (PlantController &controller :
         loadPlantArguments(line, tree, withNotes ? PlantNotes::Keep : PlantNotes::Skip))
        converted.emplace_back(controller.map, std::move(controller.notes));
    return converted;
}

std::optional<FileIdentity> mapIdentity(const QString &mapPath)
{
    // For "-" the open descriptor is looked at, so a file redirected into the standard input can
    // be recognised as the one an output would replace.
    return mapPath == kStandardStream ? identityOfDescriptor(descriptorOf(stdin))
                                      : identityOf(mapPath);
}

QString saveConfigArgument(const ConfigTree &tree, const QString &outputPath,
                           const QString &oldConfig)
{
    // The standard output comes first and ignores oldConfig: a stream replaces no file, so no
    // backup is made and the path returned is empty.
    if (outputPath == kStandardStream) {
        QFile output;
        if (!openStandardStream(output, stdout, QIODevice::WriteOnly))
            throw FileError::cannotCreate(outputPath, output.errorString());
        SaveConfigStream(tree, output, outputPath);
        return {};
    }
    if (!oldConfig.isEmpty())
        return SaveUpdatedConfig(tree, outputPath, oldConfig);
    SaveConfigDocument(tree, outputPath);
    return {};
}
