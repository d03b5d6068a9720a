#pragma once

#include "import/ConversionNotes.h"

#include <QAbstractListModel>

// The notes of the last load as a list, one row per kept note ("Строка 12: …", see
// describeNote) and, when some were only counted, a last row that says how many. Rows are
// made when a view asks for them, so the 10 000 notes a load keeps at most cost no more than
// the rows on screen.
class ConversionNotesModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    // Shows other notes, in one model reset.
    void setNotes(ConversionNotes notes);
    const ConversionNotes &notes() const { return m_notes; }

    // The note of a row; nullptr for the row of the notes not kept and for an invalid index.
    const ConversionNote *noteAt(const QModelIndex &index) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    ConversionNotes m_notes;
};

// The text of the last row when notKept notes were only counted.
QString notKeptNotesText(qsizetype notKept);
