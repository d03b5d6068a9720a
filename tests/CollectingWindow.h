#pragma once

// For the window's tests: the main window with its failures collected instead of shown in a
// modal box. Each test's own Window adds what that test looks at.

#include "app/TVSTMainForm.h"

#include <QAbstractItemView>
#include <QStringList>

struct CollectingWindow
{
    TVSTMainForm form;
    QStringList failures;

    CollectingWindow()
    {
        form.setFailureReporter([this](QWidget *, const QString &message) { failures.append(message); });
    }
};

// The texts of a list view's rows, top to bottom.
inline QStringList rowTexts(const QAbstractItemView &view)
{
    const QAbstractItemModel *model = view.model();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row, 0).data().toString());
    return texts;
}
