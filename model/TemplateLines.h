#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

// The default property sets of the five node kinds as lines of text, in the order the
// configuration file carries them, and the default scripts. Plain data: the lists are made of
// them by model/Templates.h, and the shared line pool (model/PropertyList.h) holds every
// constant line of them once.
namespace Templates {

// The default scripts, CR LF after every line, stored in the file only in encoded form.
const QString &BusScript();
const QString &DeviceScript();
const QString &TagReadScript();
const QString &TagWriteScript();

// A template line: constant text, or a head completed at fill time by an argument.
enum class Completion { None, Name, NodeType, Stamp };

struct TemplateLine
{
    QString text;
    Completion completion = Completion::None;
};

using Template = std::vector<TemplateLine>;

const Template &mainTemplate();
const Template &busTemplate();
const Template &deviceTemplate();
const Template &groupTemplate();
const Template &tegTemplate();

// "name=value".
QString lineOf(QStringView name, QStringView value);

// Every constant template line, and the line of every value a conversion sets on groups and
// tags (FileFormat's value lists): the contents of the shared line pool.
QStringList wellKnownLines();

} // namespace Templates
