#pragma once

#include <QObject>

class QAction;
class QFrame;
class QMenu;
class QWidget;

/// The quick-launch bar: the frame `Panel3` on the toolbar, its buttons and its menu
/// `PopupMenu3` ("Настройка быстрого запуска" opens the editor).
class TFastRunBar : public QObject
{
    Q_OBJECT
public:
    /// \a panel is the toolbar's frame for the bar; the menu is a child of \a window.
    TFastRunBar(QFrame *panel, QWidget *window);

    QFrame *Panel3 = nullptr;
    QMenu *PopupMenu3 = nullptr;
    QAction *N27 = nullptr;

signals:
    /// "Настройка быстрого запуска" was chosen.
    void EditorRequested();
};
