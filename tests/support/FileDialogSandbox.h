#pragma once

// For the window's tests: Qt's own file dialogs, and their remembered state kept apart.
//
// On Windows the window shows the system's own file dialogs, whose fields Qt cannot reach; the
// tests look into Qt's, which take the same settings (folder, proposed name, filter). Qt's
// dialog remembers its folders and its columns in the user's settings and starts from them
// the next time: each test program gets a settings folder of its own for its run, so that it
// neither starts from what the user or an earlier run left nor leaves anything behind. (On
// Windows the settings are in the registry of the test run's own Wine prefix.)

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

class FileDialogSandbox
{
public:
    FileDialogSandbox()
    {
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_settings.path()));
    }

private:
    QTemporaryDir m_settings;
};
