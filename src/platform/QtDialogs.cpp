/*
 * Implements the program's dialogs with Qt widgets and supplies the icon list with its pictures.
 * The dialog methods run modally over the active window and return a plain result: an Mb answer
 * code, or true with the caller's variable filled in. When the user cancels, that variable keeps
 * its old value. Message texts pass through BoxText for their line breaks and are shown as plain
 * text. InstallIconFactory stands apart: it registers a function that picks an icon for a slot.
 */
#include "platform/QtDialogs.h"
#include "components/TFolderTree.h"
#include "components/TOFFrm.h"
#include "components/TOpenDlgFrm.h"
#include "platform/IconList.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

#include <vector>

namespace {
// The program's texts break lines with a carriage return, as the Windows boxes did.
QString BoxText(QString text)
{
    // Pairs go first; otherwise "\r\n" would turn into two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
} // namespace

int TQtDialogs::MessageBox(const QString &text, const QString &caption, int flags)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    // The texts carry file names, which may read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(BoxText(text));
    // The flags pack two choices: bits 4 to 7 select the icon, bits 0 to 3 the set of buttons. An
    // unlisted value gives no icon, or a lone OK button.
    switch (flags & 0xF0) {
    case Mb::IconError:
        box.setIcon(QMessageBox::Critical);
        break;
    case Mb::IconQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case Mb::IconWarning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Mb::IconInformation:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
    }
    switch (flags & 0xF) {
    case Mb::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case Mb::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case Mb::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
    }
    // Any result other than these three counts as cancel, so callers get one of four codes.
    switch (box.exec()) {
    case QMessageBox::Ok:
        return Mb::IdOk;
    case QMessageBox::Yes:
        return Mb::IdYes;
    case QMessageBox::No:
        return Mb::IdNo;
    default:
        return Mb::IdCancel;
    }
}

// The incoming value is also the text the field starts with.
bool TQtDialogs::InputQuery(const QString &caption, const QString &prompt, QString &value)
{
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), caption, prompt,
                                               QLineEdit::Normal, value, &ok);
    if (ok)
        value = text;
    return ok;
}

void TQtDialogs::ErrorBox(const QString &text)
{
    MessageBox(text, QStringLiteral("Tavrix"), Mb::Ok | Mb::IconError);
}

bool TQtDialogs::SelectFolder(const QString &title,
                              const QString &startFolder,
                              bool withFiles,
                              QString &path)
{
    TOFFrm form(QApplication::activeWindow(), withFiles);
    // With an empty title the label keeps the text the form gave it.
    if (!title.isEmpty())
        form.Label1->setText(title);
    form.StartFolder = startFolder;
    if (form.exec() != 1)
        return false;
    // The choice is read from the tree while the form still exists; it is destroyed on return.
    path = form.ShellTreeView1->SelectedPath();
    return true;
}

bool TQtDialogs::ChoosePath(QString &path)
{
    TOpenDlgFrm form(QApplication::activeWindow());
    if (form.exec() != 1)
        return false;
    path = form.SelectedPath();
    return true;
}

namespace {
// Folders to walk through and the files the user may run: what a program chooser offers.
class TExecutableFilter : public QSortFilterProxyModel
{
protected:
    // Folders must pass, or the user could not walk to a program in another folder. With a source
    // model of another type nothing is filtered out.
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        const auto *model = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (!model)
            return true;
        const QFileInfo info = model->fileInfo(model->index(row, 0, parent));
        return info.isDir() || info.isExecutable();
    }
};
} // namespace

bool TQtDialogs::ChooseProgram(QString &path)
{
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Выбрать программу"));
    // The proxy model set below works only with Qt's own dialog; a native one would ignore it and
    // list files that cannot be run.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(QStringLiteral("Программы (*)"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Открыть"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Папка:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Имя файла:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Тип файлов:"));
    dialog.setDirectory(QStringLiteral("/usr/bin"));
    // The dialog becomes the filter's parent and deletes it.
    dialog.setProxyModel(new TExecutableFilter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    path = dialog.selectedFiles().front();
    return true;
}

int TQtDialogs::AskReplace(const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::Question, caption, BoxText(text), QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    const std::pair<const char *, int> buttons[] = {{"Заменить", Mb::IdReplace},
                                                    {"Заменить все", Mb::IdReplaceAll},
                                                    {"Пропустить", Mb::IdSkip},
                                                    {"Пропустить все", Mb::IdSkipAll}};
    // For buttons with custom texts exec() returns no meaningful code, so each button is
    // remembered with its answer and compared with clickedButton() afterwards.
    std::vector<std::pair<QAbstractButton *, int>> answers;
    for (const auto &[label, answer] : buttons)
        answers.emplace_back(box.addButton(QString::fromUtf8(label), QMessageBox::AcceptRole),
                             answer);
    QAbstractButton *cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    // Escape and closing the window count as this button, so neither can start a replacement.
    box.setEscapeButton(cancel);
    // Enter picks the first button, which replaces just the one file.
    box.setDefaultButton(static_cast<QPushButton *>(answers.front().first));
    box.exec();
    for (const auto &[button, answer] : answers)
        if (box.clickedButton() == button)
            return answer;
    // The cancel button is not among the answers, so it ends up here.
    return Mb::IdCancel;
}

void InstallIconFactory()
{
    // The function runs later, whenever an icon is wanted, and needs the application object then
    // for its style.
    TShellIconList::SetFactory([](const TIconSlot &slot) {
        // A slot with a picture of its own skips the theme lookup.
        if (!slot.fixed.isNull())
            return slot.fixed;
        QStyle *style = QApplication::style();
        QStyle::StandardPixmap fallback = QStyle::SP_FileIcon;
        if (slot.kind == TIconKind::Folder)
            fallback = slot.link ? QStyle::SP_DirLinkIcon : QStyle::SP_DirIcon;
        else if (slot.link)
            fallback = QStyle::SP_FileLinkIcon;
        // The specific theme name is tried first, then the generic one, and last the style's
        // standard icon. That last icon is returned without the arrow drawn below, because the
        // link variants chosen above already mark a link.
        QIcon icon = QIcon::fromTheme(slot.themeName, QIcon::fromTheme(slot.genericName));
        if (icon.isNull())
            return style->standardIcon(fallback);
        if (!slot.link)
            return icon;
        // A link shows its target's picture with a small arrow in the corner.
        QPixmap pm = icon.pixmap(16, 16);
        QPainter p(&pm);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        // The outline spans x 0 to 6 and y 9 to 15, the bottom left corner of a 16 pixel picture;
        // the three lines inside it form an arrow pointing up and right, with its tip at (5, 10).
        p.drawRect(0, 9, 6, 6);
        p.drawLine(1, 14, 5, 10);
        p.drawLine(3, 10, 5, 10);
        p.drawLine(5, 10, 5, 12);
        return QIcon(pm);
    });
}
