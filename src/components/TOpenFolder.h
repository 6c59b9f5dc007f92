#pragma once

#include <QObject>
#include <QString>

/// The folder picker component: asks for one folder through the dialogs interface and keeps the
/// choice in Folder, always ending in "/".
class TOpenFolder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Folder MEMBER Folder)
    Q_PROPERTY(bool WithFiles MEMBER WithFiles)
public:
    explicit TOpenFolder(QObject *owner = nullptr, const QString &name = QString());

    /// The folder of the last confirmed SelectFolder; a virtual item gives its display name.
    QString Folder;
    /// Whether the tree shows files too; read at the next SelectFolder.
    bool WithFiles = false;

    /// Shows the picker; an empty \a InitialDir opens at the last one given. True on OK with an
    /// item selected, and then Folder holds it; Folder stays as it was otherwise.
    bool SelectFolder(const QString &Title, const QString &InitialDir);

    const QString &LastInitialDir() const { return m_lastInitialDir; }

private:
    QString m_lastInitialDir;
};
