#pragma once

#include "platform/Dialogs.h"

/// The real dialogs: Qt's message and input boxes, with Qt's Russian button texts.
class TQtDialogs : public TDialogs
{
public:
    int MessageBox(const QString &text, const QString &caption, int flags) override;
    bool InputQuery(const QString &caption, const QString &prompt, QString &value) override;
    void ErrorBox(const QString &text) override;
    bool SelectFolder(const QString &title,
                      const QString &startFolder,
                      bool withFiles,
                      QString &path) override;
    bool ChoosePath(QString &path) override;
    bool ChooseProgram(QString &path) override;
    int AskReplace(const QString &text, const QString &caption) override;
    int AskRunScript(const QString &text, const QString &caption) override;
    bool AskLogin(const QString &resource, QString &user, QString &password) override;
    void ShowNotices(const QStringList &lines, const QString &caption, int icon) override;
};

/// Gives the shared icon list its pictures with the style's fallbacks and a link arrow.
void InstallIconFactory();
