#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Every failure of the converter is an exception whose message is fit to show to the user
// as it stands (error box of the window, stderr of the command).
class Error : public std::exception
{
public:
    explicit Error(QString message);
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A line index outside 0 .. Count-1 of a string list: "List index out of bounds (%d)".
class ListIndexError : public Error
{
public:
    explicit ListIndexError(qsizetype index);
};

// An absolute node index outside 0 .. Count-1 of the configuration tree.
class TreeIndexError : public Error
{
public:
    explicit TreeIndexError(qsizetype index);
};

// A file that cannot be opened, read, created or written; the message names the file and
// gives the system's reason.
class FileError : public Error
{
public:
    using Error::Error;
    static FileError cannotOpen(const QString &path, const QString &reason);
    static FileError cannotCreate(const QString &path, const QString &reason);
};
