/*
 * Hands the share client a callback that puts its login question to the user on the application's
 * thread and reports whether a login was given.
 */
#include "smb/SmbLogin.h"

#include "platform/Dialogs.h"
#include "smb/TSmbClient.h"

#include <QCoreApplication>
#include <QThread>

void InstallSmbLoginQuestion()
{
    SetSmbAskLogin([](const QString &host, const QString &share, QString &user, QString &password) {
        const QString resource = QStringLiteral("smb://") + host + QLatin1Char('/') +
                                 (share.isEmpty() ? QString() : share + QLatin1Char('/'));
        bool ok = false;
        auto ask = [&] { ok = Dialogs().AskLogin(resource, user, password); };
        QCoreApplication *app = QCoreApplication::instance();
        // A blocking queued call to the thread it is made from would deadlock, so there the
        // question is asked directly.
        if (!app || QThread::currentThread() == app->thread())
            ask();
        else
            // The window's thread waits for this listing in an event loop, so it serves the call.
            QMetaObject::invokeMethod(app, ask, Qt::BlockingQueuedConnection);
        return ok;
    });
}
