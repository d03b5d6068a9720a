// m2q-mapgen: writes a realistic map file of a given number of variables, always the same
// file for the same arguments, for the benchmark and for heavy-input checks.
//
//   m2q-mapgen VARIABLES OUT.map [SEED]
//
// The map is Windows-1251 with CR LF: a commented header with the bus speed, the device
// address and the reading period, then request sections of 10 to 200 variables, each with
// its direction (read/write) and register type (reg/bit). Variable lines use every type word
// (bool, long, real, int and others), mostly four fields with a Russian comment, some three
// (no comment) or two (the name is the line's left part); a few names repeat within their
// section, and comment lines starting with ";" are scattered in between.

#include "format/Cp1251.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

// Deterministic on every platform: only the raw engine output is used, never a distribution.
class Dice
{
public:
    explicit Dice(quint64 seed) : m_engine(seed) {}
    // A number in 0 .. bound-1.
    quint64 below(quint64 bound) { return m_engine() % bound; }
    quint64 between(quint64 low, quint64 high) { return low + below(high - low + 1); }
    bool chance(quint64 percent) { return below(100) < percent; }

private:
    std::mt19937_64 m_engine;
};

// Words a tag name is built from. None of them holds a word the conversion reacts to
// ("Address", "Type", "Period", "Direction", "Baudrate", "[Request").
const char *const kNameWords[] = {"Temp", "Press", "Flow", "Pump", "Valve", "Fan", "Heater",
                                  "Alarm", "Setpoint", "Level", "Speed", "Mode", "State",
                                  "Cmd", "Hours", "Damper", "Filter", "Boiler", "Supply",
                                  "Return", "Outdoor", "Room", "Water", "Air"};

const QString kComments[] = {
    u"Температура подачи, °C"_s,      u"Температура обратки, °C"_s,
    u"Давление в контуре, бар"_s,     u"Расход теплоносителя, м³/ч"_s,
    u"Насос циркуляционный — работа"_s, u"Авария насоса №2"_s,
    u"Уставка температуры воздуха"_s, u"Положение клапана, %"_s,
    u"Наработка вентилятора, ч"_s,    u"Режим «Зима/Лето»"_s,
    u"Загрязнение фильтра"_s,         u"Команда пуска от диспетчера"_s,
    u"Скорость вентилятора, об/мин"_s, u"Уровень в баке, мм"_s,
    u"Сброс аварий"_s,                u"Температура наружного воздуха"_s,
};

// Type words of register and bit sections; "word", "dword" and "" stand for the others.
const char *const kRegisterTypeWords[] = {"int", "int", "int", "real", "real", "long",
                                          "word", "dword", "bool"};
const char *const kBitTypeWords[] = {"bool", "bool", "bool", "bool", "bool", "int"};

template <typename T, size_t N>
const T &pick(Dice &dice, const T (&items)[N])
{
    return items[dice.below(N)];
}

template <typename T>
const T &pick(Dice &dice, const QList<T> &items)
{
    return items[qsizetype(dice.below(quint64(items.size())))];
}

class MapWriter
{
public:
    MapWriter(quint64 variables, quint64 seed) : m_dice(seed), m_left(variables)
    {
        for (const QString &comment : kComments)
            m_comments.append(Cp1251::encode(comment));
    }

    QByteArray build();

private:
    void line(const QByteArray &text) { m_out.append(text).append("\r\n"); }
    void header();
    void section(quint64 variables);
    void variable(const char *typeWord, quint64 address, QList<QByteArray> &names);
    QByteArray freshName();

    Dice m_dice;
    quint64 m_left;
    quint64 m_variableNumber = 0;
    quint64 m_sectionNumber = 0;
    QList<QByteArray> m_comments;
    QByteArray m_out;
};

QByteArray MapWriter::build()
{
    m_out.reserve(qsizetype(m_left) * 56 + 4096);
    header();
    while (m_left > 0) {
        const quint64 size = qMin(m_left, m_dice.between(10, 200));
        section(size);
        m_left -= size;
    }
    return m_out;
}

void MapWriter::header()
{
    line(Cp1251::encode(u"; Карта регистров контроллера (Modbus RTU)"_s));
    line(Cp1251::encode(u"; Сформировано средой разработки, не редактировать вручную"_s));
    line("[Port]");
    line("Baudrate=19200");
    line("Address=1");
    line("Period=1000");
    line("");
}

void MapWriter::section(quint64 variables)
{
    const bool bits = m_dice.chance(30);
    line("[Request" + QByteArray::number(++m_sectionNumber) + "]");
    line(m_dice.chance(60) ? "Direction=read" : "Direction=write");
    line(bits ? "Type=bit" : "Type=reg");
    quint64 address = m_dice.below(0x4000);
    QList<QByteArray> names;
    for (quint64 i = 0; i < variables; ++i) {
        if (m_dice.chance(2))
            line(Cp1251::encode(u"; ---- "_s) + pick(m_dice, m_comments));
        variable(bits ? pick(m_dice, kBitTypeWords) : pick(m_dice, kRegisterTypeWords), address,
                 names);
        address += bits ? 1 : 2;
    }
    line("");
}

// var_N=ADDR#TYPE#NAME#COMMENT, sometimes without the comment or without name and comment.
void MapWriter::variable(const char *typeWord, quint64 address, QList<QByteArray> &names)
{
    QByteArray text = "var_" + QByteArray::number(++m_variableNumber) + '=';
    text += QByteArray::number(address, 16).toUpper().rightJustified(4, '0');
    text += '#';
    text += typeWord;
    const quint64 shape = m_dice.below(100);
    if (shape >= 5) {
        const bool repeat = !names.isEmpty() && m_dice.chance(1);
        const QByteArray name = !repeat           ? freshName()
                               : m_dice.chance(50) ? names.first()
                                                   : names.last();
        names.append(name);
        text += '#' + name;
        if (shape >= 20)
            text += '#' + pick(m_dice, m_comments);
    }
    line(text);
}

QByteArray MapWriter::freshName()
{
    QByteArray name = pick(m_dice, kNameWords);
    name += '_';
    name += pick(m_dice, kNameWords);
    name += '_';
    name += QByteArray::number(m_variableNumber);
    return name;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s VARIABLES OUT.map [SEED]\n", argv[0]);
        return 2;
    }
    bool ok = false;
    const quint64 variables = QByteArray(argv[1]).toULongLong(&ok);
    const quint64 seed = argc == 4 ? QByteArray(argv[3]).toULongLong() : 1251;
    if (!ok) {
        std::fprintf(stderr, "%s: not a number of variables: %s\n", argv[0], argv[1]);
        return 2;
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    const QByteArray bytes = MapWriter(variables, seed).build();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush()) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[2],
                     qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
