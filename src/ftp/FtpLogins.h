#pragma once

#include "platform/Errors.h"

#include <QString>

class TMyList;

/// The key of saved passwords is no 32-byte regular file: saved passwords cannot be opened
/// until a new key is made (which loses them).
class EFtpKeyDamaged : public ETavrixError
{
public:
    explicit EFtpKeyDamaged(const QString &keyFile)
        : ETavrixError(
              QStringLiteral("Файл ключа сохранённых паролей FTP повреждён: %1").arg(keyFile))
        , m_keyFile(keyFile)
    {}
    const QString &KeyFile() const { return m_keyFile; }

private:
    QString m_keyFile;
};

/// Protection of saved FTP passwords: libsodium's secretbox, of each password padded with zero
/// bytes to a multiple of 32, under a random key kept by the desktop's Secret Service where
/// there is one, else in a file only the user can read ($XDG_CONFIG_HOME/tavrix/lpmem.key,
/// mode 0600, made on first use; moved into the Secret Service once one is there).
namespace FtpPasswords {
/// Prefix of a protected field; a field without it is a password written in the clear.
inline constexpr char Prefix[] = "s1:";
/// The key file's path.
QString KeyFile();
/// The protected field of \a password: "s1:" and base64 of nonce and cipher text.
/// Throws ETavrixError when the key cannot be made or read: EFtpKeyDamaged when the file is
/// no key, and a refusal when others may read it (as ssh refuses such a private key).
QString Protect(const QString &password);
/// The password of a field; a plain field as it is; a field that no key or another key
/// protects gives "". A key file that cannot be used throws as for Protect.
QString Unprotect(const QString &field);
/// Removes a damaged key file and makes a new key; passwords protected by the old one are lost.
void MakeNewKey();
bool IsProtected(const QString &field);
} // namespace FtpPasswords

/// The saved logins of the FTP page: records of FtpPWDList (caption the user name, first
/// sub-item the protected password, then, for a login saved with a host, the host box's text
/// with its form and the port) kept in lpmem.lst, mode 0600.
class TFtpLogins
{
public:
    TFtpLogins(TMyList *list, const QString &fileName);

    TMyList *List() const { return m_list; }
    const QString &FileName() const { return m_fileName; }
    /// Loads the file when it exists (start-up).
    void Load();
    /// Index of the record whose user name equals \a user exactly, or -1.
    int Find(const QString &user) const;
    QString User(int index) const;
    QString Password(int index) const;
    /// The host box's text saved with the record ("ftps://host"), or "" for none.
    QString Host(int index) const;
    QString Port(int index) const;
    /// Adds a record and saves; the record stays when the save throws. A \a host is kept with
    /// its \a port after the password.
    int Add(const QString &user,
            const QString &password,
            const QString &host = {},
            const QString &port = {});
    /// Replaces a record's password (and, when \a host is given, its host and port) and saves;
    /// the change stays when the save throws.
    void SetPassword(int index,
                     const QString &password,
                     const QString &host = {},
                     const QString &port = {});
    /// Writes every record, protecting any password still in the clear.
    void Save();

private:
    TMyList *m_list;
    QString m_fileName;
};
