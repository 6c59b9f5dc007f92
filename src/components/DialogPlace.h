#pragma once

#include <QRect>
#include <QWidget>

/// Centres \a dialog on the window of its parent, where the program's modal windows open.
inline void CentreOnOwner(QWidget &dialog)
{
    if (const QWidget *parent = dialog.parentWidget()) {
        const QRect owner = parent->window()->frameGeometry();
        dialog.move(owner.center() - dialog.rect().center());
    }
}
