#pragma once

// For the window's tests: the main window with its failures collected instead of shown in a
// modal box. Each test's own Window adds what that test looks at.

#include "app/TVSTMainForm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

// The window keeps its size and recent files in the user's settings: a test's window keeps
// them in Qt's test folder (~/.qttest), under a name of its own, never in the user's.
inline void useTestSettings()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("map2qcf-tests"));
}

// The test settings, emptied: each window starts as on its first run.
struct FreshSettings
{
    FreshSettings()
    {
        useTestSettings();
        QSettings().clear();
    }
};

struct CollectingWindow : FreshSettings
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

// A tree model's rows under parent as "text{children}", joined by ","; the fixtures use no
// braces.
inline QString shapeOf(const QAbstractItemModel &model, const QModelIndex &parent = {})
{
    QStringList parts;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        QString part = index.data().toString();
        if (model.rowCount(index) > 0)
            part.append(u'{').append(shapeOf(model, index)).append(u'}');
        parts.append(part);
    }
    return parts.join(u',');
}

// Calls handle with the first modal window that shows from now on (a message box, a dialog),
// however many turns of the event loop it takes to come: a command's file work runs in the
// background first, and the box or dialog comes only once it is over.
inline void whenModalShows(QObject *context, std::function<void(QWidget *)> handle)
{
    auto *poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, context, [poll, handle = std::move(handle)] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        poll->stop();
        poll->deleteLater();
        handle(modal);
    });
    poll->start(5);
}
