#include "app/ConversionNotesModel.h"

using namespace Qt::Literals::StringLiterals;

// Worded as "count: K", which reads right in Russian for every K, where "ещё K замечаний"
// would need the noun's form to follow K.
QString notKeptNotesText(qsizetype notKept)
{
    return u"… не показано замечаний: %1"_s.arg(notKept);
}

void ConversionNotesModel::setNotes(ConversionNotes notes)
{
    beginResetModel();
    m_notes = std::move(notes);
    endResetModel();
}

const ConversionNote *ConversionNotesModel::noteAt(const QModelIndex &index) const
{
    const auto &kept = m_notes.kept();
    const bool isNote = index.isValid() && index.row() >= 0 && size_t(index.row()) < kept.size();
    return isNote ? &kept[size_t(index.row())] : nullptr;
}

int ConversionNotesModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return int(m_notes.kept().size()) + (m_notes.notKept() > 0 ? 1 : 0);
}

QVariant ConversionNotesModel::data(const QModelIndex &index, int role) const
{
    // The tool tip is the whole text, for a row cut at the panel's edge.
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid()
        || index.row() >= rowCount())
        return {};
    if (const ConversionNote *note = noteAt(index))
        return describeNote(*note);
    return notKeptNotesText(m_notes.notKept());
}
