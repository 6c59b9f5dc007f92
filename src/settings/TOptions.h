#pragma once

#include <QString>

class TIniFile;

/// The program's options: the three switches of the settings window and the viewer's four
/// extension lists. One object for the whole program, loaded from Tavrix.ini at start-up; the
/// settings window edits it and the copy command reads it.
class TOptions
{
public:
    /// "Копировать средствами OS": the operating system's copy instead of the own copy window.
    bool CopywithOS = true;
    /// "Удалять в карзину": a delete from the panes goes to the trash, else for good.
    bool DeleteBasket = true;
    /// "Системные иконки".
    bool SystemIcons = false;

    /// Runs of dot-led extensions with no separator (".jpg.bmp").
    QString ImageExts, TextExts, VideoExts, AudioExts;

    // The lists when Tavrix.ini has none: what Qt's image readers and the GStreamer plugins the
    // program installs (base, good, libav) can show. Lists the user saved are kept as written.
    // An extension matches anywhere in a list (".jp" in ".jpg"): the picture list holds none
    // that begins as a text one does (".tif" would take ".t").
    static inline const QString DefaultImageExts =
        QStringLiteral(".jpg.jpeg.png.gif.bmp.ico.webp.xpm");
    static inline const QString DefaultTextExts =
        QStringLiteral(".txt.rtf.log.lst.plt.inf.ini.md.conf.cfg.csv.json.xml.yaml.yml.sh.py.c.h"
                       ".cpp.hpp.js.css.srt.nfo");
    static inline const QString DefaultVideoExts =
        QStringLiteral(".avi.mp4.m4v.mov.mkv.webm.ogv.flv.3gp");
    static inline const QString DefaultAudioExts =
        QStringLiteral(".wav.mp3.ogg.oga.opus.flac.m4a.aac");

    /// The extension lists of section [Exts], with their defaults.
    void LoadExts(const TIniFile &ini);
    /// The three switches of section [Sets], with their defaults.
    void LoadSets(const TIniFile &ini);
    /// The four lists and the three switches, written to \a ini in one save (the settings
    /// window's OK). Throws ETavrixError when the file cannot be written; it is then unchanged.
    void Save(TIniFile &ini) const;
};
