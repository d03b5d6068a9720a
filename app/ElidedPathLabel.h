#pragma once

#include <QLabel>

// A label that reads a fixed prefix followed by a file path, as plain text. Where the label
// is too narrow it draws the path with its folders elided in the middle, so that the file
// name stays in sight (elidedPathText); text() and the tool tip keep the whole path.
class ElidedPathLabel : public QLabel
{
    Q_OBJECT

public:
    ElidedPathLabel(const QString &prefix, QWidget *parent = nullptr);

    // Shows prefix and path; the path alone becomes the tool tip (none while it is empty).
    void setPath(const QString &path);
    // Shows another prefix with path, and toolTip as the tool tip.
    void setPath(const QString &prefix, const QString &path, const QString &toolTip);
    // The text as drawn at the label's present width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_prefix;
    QString m_path;
};
