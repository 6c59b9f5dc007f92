#pragma once

#include "platform/TFolderSystem.h"

#include <memory>
#include <mutex>

class TSmbClient;

/// Share folders (smb://host/share/...) and a host's list of shares through the folder
/// interface, over the share client; its calls may wait on the network.
class TShareFolder : public TFolderSystem
{
public:
    /// \a timeoutMs bounds each call to the server; with \a askLogin false a refused share
    /// asks nobody.
    explicit TShareFolder(int timeoutMs = 5000, bool askLogin = true);
    ~TShareFolder() override;

    bool MayWait() const override { return true; }
    QString HostName() const override { return m_host; }

    std::vector<TFolderEntry> List(const QString &folder) override;
    std::optional<TFolderEntry> Stat(const QString &path) override;
    std::unique_ptr<TFolderFile> OpenRead(const QString &path) override;
    std::unique_ptr<TFolderFile> OpenWrite(const QString &path,
                                           TWriteMode mode = TWriteMode::Replace) override;
    void Rename(const QString &from, const QString &to, bool replace = false) override;
    void MakeFolder(const QString &path) override;
    void Delete(const QString &path) override;
    void DeleteTree(const QString &path, const std::function<bool()> &step = {}) override;
    void SetModified(const QString &path, std::int64_t sec, std::int32_t nsec = 0) override;
    void SetModifiedOfNew(const QString &path, std::int64_t sec, std::int32_t nsec = 0) override;
    void SetAttributes(const QString &path, unsigned attrs) override;
    bool FreeSpace(const QString &, double &, double &) override { return false; }
    QString Parent(const QString &folder) const override;
    bool HoldsFiles(const QString &folder) const override;
    QUrl DesktopUrl(const QString &path) const override;
    void Abort() override;

    /// The share client under the interface, made on first use.
    TSmbClient &Client();

private:
    template <typename F> auto Call(const QString &path, F &&call);

    int m_timeoutMs;
    bool m_askLogin;
    QString m_host;
    std::mutex m_clientMutex; // Abort may come from another thread while the client is made
    std::unique_ptr<TSmbClient> m_client;
};
