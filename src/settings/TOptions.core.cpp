#include "settings/TOptions.h"
#include "settings/TIniFile.h"

void TOptions::LoadExts(const TIniFile &ini)
{
    const QString exts = QStringLiteral("Exts");
    VideoExts =
        ini.ReadString(exts, QStringLiteral("Video"), QStringLiteral(".avi.mpg.wmv.asf.vob.mpeg"));
    AudioExts =
        ini.ReadString(exts, QStringLiteral("Audio"), QStringLiteral(".wav.wma.mp3.mid.cda"));
    TextExts = ini.ReadString(exts, QStringLiteral("Text"),
                              QStringLiteral(".txt.rtf.log.lst.plt.inf.ini"));
    ImageExts = ini.ReadString(exts, QStringLiteral("Image"),
                               QStringLiteral(".jpg.bmp.gif.wmf.emf.ico.png"));
}

void TOptions::LoadSets(const TIniFile &ini)
{
    const QString sets = QStringLiteral("Sets");
    CopywithOS = ini.ReadBool(sets, QStringLiteral("CopywithOS"), true);
    DeleteBasket = ini.ReadBool(sets, QStringLiteral("DeleteBasket"), false);
    SystemIcons = ini.ReadBool(sets, QStringLiteral("SystemIcons"), false);
}
