#include "settings/TOptions.h"
#include "settings/TIniFile.h"

void TOptions::LoadExts(const TIniFile &ini)
{
    const QString exts = QStringLiteral("Exts");
    VideoExts = ini.ReadString(exts, QStringLiteral("Video"), DefaultVideoExts);
    AudioExts = ini.ReadString(exts, QStringLiteral("Audio"), DefaultAudioExts);
    TextExts = ini.ReadString(exts, QStringLiteral("Text"), DefaultTextExts);
    ImageExts = ini.ReadString(exts, QStringLiteral("Image"), DefaultImageExts);
}

void TOptions::LoadSets(const TIniFile &ini)
{
    const QString sets = QStringLiteral("Sets");
    CopywithOS = ini.ReadBool(sets, QStringLiteral("CopywithOS"), true);
    DeleteBasket = ini.ReadBool(sets, QStringLiteral("DeleteBasket"), false);
    SystemIcons = ini.ReadBool(sets, QStringLiteral("SystemIcons"), false);
}
