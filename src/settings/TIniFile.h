#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

/// One key's new value, for TIniFile::WriteStrings.
struct TIniValue
{
    QString section, key, value;
};

/// The settings file with the profile rules of Windows INI files: sections and keys compared
/// without regard to case, blanks around keys and values ignored, one pair of quotes around a
/// value removed, values cut at 2047 characters. The file is read once, at the first read, and
/// never held open: the keys of one load come from one state of the file. A write reads the file
/// afresh and keeps every other line of it as it was.
class TIniFile
{
public:
    explicit TIniFile(const QString &fileName);

    const QString &FileName() const { return m_fileName; }

    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    /// Decimal or 0x-hexadecimal integer; anything else gives \a def.
    long long ReadInteger(const QString &section, const QString &key, long long def) const;
    /// True when the integer read is not 0.
    bool ReadBool(const QString &section, const QString &key, bool def) const;

    /// Throws ETavrixError "Unable to write to <file>: <system's reason>" when the file cannot
    /// be written; the file then keeps its old content.
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteBool(const QString &section, const QString &key, bool value);
    /// Writes every value of \a values, in order, as WriteString would, in one replacement of
    /// the file: a kill or a failure leaves the old file or the new one, never part of the keys.
    void WriteStrings(const QList<TIniValue> &values);

    /// The integer rule on its own, for tests and other readers.
    static bool ParseInteger(const QString &text, long long &value);

    static constexpr int MaxValueLength = 2047;

private:
    QStringList Lines() const;
    /// The values by section and key (both case-folded), the first of each as the file has it.
    const QHash<QString, QHash<QString, QString>> &Values() const;

    QString m_fileName;
    mutable bool m_read = false;
    mutable QHash<QString, QHash<QString, QString>> m_values;
};
