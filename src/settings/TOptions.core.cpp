/*
 * Moves the program's options between memory and the INI file. The two loaders fill the fields
 * from sections Exts and Sets, each key with its own default, and Save hands all seven keys to one
 * WriteStrings call.
 */
#include "settings/TOptions.h"
#include "settings/TIniFile.h"

void TOptions::LoadExts(const TIniFile &ini)
{
    const QString exts = QStringLiteral("Exts");
    // The default stands in only for a missing key: a list saved as empty is read back as empty.
    VideoExts = ini.ReadString(exts, QStringLiteral("Video"), DefaultVideoExts);
    AudioExts = ini.ReadString(exts, QStringLiteral("Audio"), DefaultAudioExts);
    TextExts = ini.ReadString(exts, QStringLiteral("Text"), DefaultTextExts);
    ImageExts = ini.ReadString(exts, QStringLiteral("Image"), DefaultImageExts);
}

void TOptions::LoadSets(const TIniFile &ini)
{
    const QString sets = QStringLiteral("Sets");
    CopywithOS = ini.ReadBool(sets, QStringLiteral("CopywithOS"), true);
    // Ticked unless the file says otherwise: the option now decides whether a delete goes to
    // the trash, and a fresh install must not lose files on its first Delete.
    DeleteBasket = ini.ReadBool(sets, QStringLiteral("DeleteBasket"), true);
    SystemIcons = ini.ReadBool(sets, QStringLiteral("SystemIcons"), false);
}

void TOptions::Save(TIniFile &ini) const
{
    const QString exts = QStringLiteral("Exts"), sets = QStringLiteral("Sets");
    // ReadBool parses integers, so the switches are written as digits; a word such as "true" would
    // read back as the default.
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    ini.WriteStrings({{exts, QStringLiteral("Video"), VideoExts},
                      {exts, QStringLiteral("Audio"), AudioExts},
                      {exts, QStringLiteral("Text"), TextExts},
                      {exts, QStringLiteral("Image"), ImageExts},
                      {sets, QStringLiteral("DeleteBasket"), flag(DeleteBasket)},
                      {sets, QStringLiteral("SystemIcons"), flag(SystemIcons)},
                      {sets, QStringLiteral("CopywithOS"), flag(CopywithOS)}});
}
