/*
 * Turns bytes into 6-bit symbols of one alphabet in two ways, by padded groups of three and as a
 * running bit stream; the text overloads convert to Windows-1251 first and then call the byte
 * overloads.
 */
#include "model/Encoders.h"

#include "format/Cp1251.h"

static_assert(sizeof(Encoders::CodeAlphabet) == 65, "the alphabet has 64 symbols");

namespace Encoders {

namespace {

QChar paddedSymbol(unsigned value)
{
    return value == 0 ? QChar(u'=') : QChar(QLatin1Char(CodeAlphabet[value]));
}

} // namespace

QString EncodePadded(QByteArrayView bytes)
{
    const qsizetype groups = (bytes.size() + 2) / 3;
    QString out;
    out.reserve(groups * 4);
    for (qsizetype g = 0; g < groups; ++g) {
        // The zeros stand in for bytes past the end: the single byte 0x41 gives the values 16, 16,
        // 0, 0 and so "EE==".
        unsigned b[3] = {0, 0, 0};
        for (qsizetype k = 0; k < 3 && 3 * g + k < bytes.size(); ++k)
            b[k] = static_cast<unsigned char>(bytes[3 * g + k]);
        out.append(paddedSymbol(b[0] >> 2));
        out.append(paddedSymbol(((b[0] & 3) << 4) | (b[1] >> 4)));
        out.append(paddedSymbol(((b[1] & 15) << 2) | (b[2] >> 6)));
        out.append(paddedSymbol(b[2] & 63));
    }
    return out;
}

QString EncodePadded(QStringView text)
{
    return EncodePadded(QByteArrayView(Cp1251::encode(text)));
}

QString EncodePacked(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size() * 4 / 3);
    unsigned acc = 0;
    int held = 0;
    for (const char c : bytes) {
        acc = (acc << 8) | static_cast<unsigned char>(c);
        held += 8;
        while (held >= 6) {
            held -= 6;
            out.append(QLatin1Char(CodeAlphabet[acc >> held]));
            // Drops the bits already written, so that acc stays below 1 << held and the next index
            // below 64.
            acc &= (1u << held) - 1;
        }
    }
    return out;
}

QString EncodePacked(QStringView text)
{
    return EncodePacked(QByteArrayView(Cp1251::encode(text)));
}

} // namespace Encoders
