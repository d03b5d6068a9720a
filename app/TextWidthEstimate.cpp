#include "app/TextWidthEstimate.h"

#include <QFontMetricsF>

namespace {

constexpr float kNotMeasured = -1.0f;
constexpr float kNeedsLayout = -2.0f;

// True for a character whose advance does not depend on its neighbours: Latin, Greek and
// Cyrillic letters, digits, punctuation and symbols. Combining marks, controls (a tab),
// surrogate halves and the scripts whose letters change shape next to each other need the
// whole text laid out.
bool advancesOnItsOwn(QChar c)
{
    const char16_t code = c.unicode();
    if (!(code < 0x0590 || (code >= 0x1E00 && code < 0x2C00)))
        return false;
    switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
        return false;
    default:
        return true;
    }
}

} // namespace

TextWidthEstimate::TextWidthEstimate(const QFont &font)
    : m_font(font), m_advance(0x10000, kNotMeasured)
{
}

qreal TextWidthEstimate::width(const QString &text)
{
    qreal sum = 0;
    for (const QChar c : text) {
        float &advance = m_advance[c.unicode()];
        if (advance == kNotMeasured)
            advance = advancesOnItsOwn(c) ? float(QFontMetricsF(m_font).horizontalAdvance(c))
                                          : kNeedsLayout;
        if (advance == kNeedsLayout)
            return QFontMetricsF(m_font).horizontalAdvance(text);
        sum += advance;
    }
    return sum;
}
