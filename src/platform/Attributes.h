#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

/// Attribute bits of an entry, as the pane shows them.
enum TAttrBit : unsigned {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSystem = 0x04,
    faDirectory = 0x10,
    faArchive = 0x20,
};
/// The DOS bits stored in Samba's user.DOSATTRIB; false when none can be read.
bool ReadDosAttrib(const QString &path, unsigned &bits);
/// Stores the DOS bits (hidden 0x02, system 0x04, archive 0x20): in place of the attribute field
/// when the file has Samba's binary form, else in the text form. False with errno set when the
/// file system refuses user extended attributes.
bool WriteDosAttrib(const QString &path, unsigned bits);
/// Parses a user.DOSATTRIB value: Samba's binary form (versions 1-5, the text before it then
/// unused, as Samba reads it) or the text form alone ("0x22"). False when the value holds none.
bool ParseDosAttrib(const QByteArray &value, unsigned &bits);
/// \a value (a user.DOSATTRIB value, or empty) with its bits set to \a bits: a binary form keeps
/// every other field and its version; anything else becomes the text form.
QByteArray DosAttribWith(const QByteArray &value, unsigned bits);

/// The pane's attribute bits (TAttrBit) of an entry from its name, its stat and its DOS bits:
/// R no owner write, H a leading "." or the DOS bit, S the DOS bit or a device, socket or pipe,
/// A the DOS bit, and the directory bit.
unsigned EntryAttributes(const QString &name, const struct stat &st, unsigned dosBits);

/// Reads an entry's bits from the file system; 0 when it cannot be read.
unsigned ReadEntryAttributes(const QString &path);

/// Sets an entry's attributes as a whole, as the Windows call does: R removes every write bit
/// (clear adds owner write), H, S and A become the stored DOS bits, other DOS bits are dropped.
/// Stored bits that would not change are not written, so clearing them works on file systems
/// without user extended attributes. False with errno set when anything could not be set.
bool SetEntryAttributes(const QString &path, unsigned attrs);
