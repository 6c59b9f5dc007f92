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
    /// "Удалять в карзину".
    bool DeleteBasket = false;
    /// "Системные иконки".
    bool SystemIcons = false;

    /// Runs of dot-led extensions with no separator (".jpg.bmp").
    QString ImageExts, TextExts, VideoExts, AudioExts;

    /// The extension lists of section [Exts], with their defaults.
    void LoadExts(const TIniFile &ini);
    /// The three switches of section [Sets], with their defaults.
    void LoadSets(const TIniFile &ini);
};
