#pragma once

#include <QFont>
#include <QString>

#include <vector>

// Text widths in one font at the cost of a table lookup per character: the sum of the
// characters' advances, each measured once. Laying a text out (QFontMetricsF) costs some
// microseconds, too much for a million tag names. For Latin, Greek and Cyrillic text the sum
// differs from the laid-out width only by kerning, which draws letters together: the sum
// may be wider, and is narrower by no more than a pixel of rounding. A text holding a
// character whose width depends on its neighbours (a combining mark, a tab, a script whose
// letters join) is laid out whole.
class TextWidthEstimate
{
public:
    explicit TextWidthEstimate(const QFont &font);

    // The estimated width of text in pixels, at least its laid-out width less one pixel;
    // never fails.
    qreal width(const QString &text);

private:
    QFont m_font;
    // Advance of each UTF-16 code unit, filled as characters come up; negative: not
    // measured yet, or a character that needs the whole text laid out.
    std::vector<float> m_advance;
};
