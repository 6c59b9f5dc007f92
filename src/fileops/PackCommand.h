#pragma once

class QWidget;
class TPaneSelection;

/// "В архив...": asks the archive's name, whose extension chooses the format (.zip, .7z,
/// .tar.gz, .tar.xz, .tar.zst), and packs the selected entries into it in the pane's
/// folder on a worker, with a progress window whose Отмена stops it; a stopped or failed pack
/// leaves no archive under that name. The pane is listed again at the end.
void PackSelection(const TPaneSelection &selection, QWidget *owner);
