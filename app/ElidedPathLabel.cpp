#include "app/ElidedPathLabel.h"

#include "app/MainFormRules.h"

#include <QPainter>
#include <QStyle>

ElidedPathLabel::ElidedPathLabel(const QString &prefix, QWidget *parent)
    : QLabel(prefix, parent), m_prefix(prefix)
{
    setTextFormat(Qt::PlainText); // a folder may be named like markup
    // A long path must not make the window wider: the label takes the width it is given.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedPathLabel::setPath(const QString &path)
{
    setPath(m_prefix, path, path);
}

void ElidedPathLabel::setPath(const QString &prefix, const QString &path, const QString &toolTip)
{
    m_prefix = prefix;
    m_path = path;
    setText(prefix + path);
    setToolTip(toolTip);
}

QString ElidedPathLabel::shownText() const
{
    return elidedPathText(m_prefix, m_path, fontMetrics(), contentsRect().width());
}

void ElidedPathLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(),
                          shownText(), foregroundRole());
}
