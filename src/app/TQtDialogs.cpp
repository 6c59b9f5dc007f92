/*
 * Shows the program's modal questions and turns the pressed button into an Mb answer or a bool.
 * Message texts first get plain line breaks, then go to a QMessageBox, or to a scrolling box when
 * they are too high for the screen. Helpers pick the parent window, the screen and a width that
 * fits the title. The calls that fill a caller's string write it only after the user accepts, so a
 * cancelled dialog leaves the old value. The icon factory at the end is separate and gives the
 * shared icon list its pictures.
 */
#include "app/TQtDialogs.h"
#include "components/TFolderTree.h"
#include "components/TOFFrm.h"
#include "components/TOpenDlgFrm.h"
#include "platform/IconList.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {
// The program's texts break lines with a carriage return, as the Windows boxes did.
QString BoxText(QString text)
{
    // The pair goes first: replacing single returns before it would turn "a\r\nb" into two line
    // breaks instead of one.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The window a box is modal to: the one the user works in, and always one on the screen. A box
// over a hidden window (a progress window that stepped aside) comes up under the others.
QWidget *BoxParent()
{
    // The modal window comes before the active one, because a box over a window that a modal one
    // blocks would have the wrong owner.
    for (QWidget *w : {QApplication::activeModalWidget(), QApplication::activeWindow()})
        if (w && w->isVisible())
            return w;
    // With no usable modal or active window, the first visible plain window wins. Another visible
    // kind, such as a dialog, is kept as second choice, and null is returned when nothing is on
    // the screen.
    QWidget *any = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
            continue;
        if (w->windowType() == Qt::Window)
            return w;
        any = any ? any : w;
    }
    return any;
}

// The area leaves out panels and docks where the platform reports them. With no screen at all, 800
// by 600 keeps the size sums of the callers working.
QRect ScreenOf(const QWidget *parent)
{
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

// Width a frame needs to show the whole title beside its own buttons.
int TitleWidth(const QWidget &box, const QString &title)
{
    // Room in pixels for the frame's own buttons: a title 200 wide asks for 320.
    constexpr int FrameButtons = 120;
    QFont font = box.font();
    font.setBold(true); // title bars draw larger or bolder than the box's text
    return QFontMetrics(font).horizontalAdvance(title) + FrameButtons;
}

// Runs just before exec, when text and buttons are already set, and does nothing if the layout is
// not a grid. The spacer is no wider than the screen, so a very long title cannot push the box off
// it.
void FitTitle(QMessageBox &box, const QString &title)
{
    // QMessageBox sizes itself from its layout: a spacer across the grid sets the least width.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(std::min(TitleWidth(box, title), ScreenOf(&box).width()), 0,
                                      QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

QStyle::StandardPixmap Picture(int flags)
{
    // The flags pack two choices: these four bits name the icon, the low four the set of buttons.
    switch (flags & 0xF0) {
    case Mb::IconError:
        return QStyle::SP_MessageBoxCritical;
    case Mb::IconQuestion:
        return QStyle::SP_MessageBoxQuestion;
    case Mb::IconWarning:
        return QStyle::SP_MessageBoxWarning;
    default:
        return QStyle::SP_MessageBoxInformation;
    }
}

// A box whose text lies in a scrolling area, the buttons below it always on the screen: for
// texts too long for a message box (a thousand names). Returns the button pressed, or
// \a escape for Escape and the close box.
QDialogButtonBox::StandardButton ScrollingBox(const QString &text,
                                              const QString &caption,
                                              int flags,
                                              QDialogButtonBox::StandardButtons buttons,
                                              QDialogButtonBox::StandardButton escape)
{
    QDialog box(BoxParent());
    box.setObjectName(QStringLiteral("NoticeBox"));
    box.setWindowTitle(caption);
    auto *layout = new QVBoxLayout(&box);
    auto *row = new QHBoxLayout;
    // No icon bits means no picture, so the default case of Picture is reached only by information
    // and other nonzero values.
    if ((flags & 0xF0) != 0) {
        auto *image = new QLabel;
        image->setPixmap(box.style()->standardIcon(Picture(flags)).pixmap(32, 32));
        image->setAlignment(Qt::AlignTop);
        row->addWidget(image);
    }
    auto *view = new QPlainTextEdit;
    view->setObjectName(QStringLiteral("NoticeText"));
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->setPlainText(text);
    row->addWidget(view, 1);
    layout->addLayout(row);
    auto *buttonBox = new QDialogButtonBox(buttons);
    // Starts as the escape answer, so closing the box without a click returns it with no further
    // code.
    QDialogButtonBox::StandardButton pressed = escape;
    // The references stay valid because exec below ends before this function does. Each button
    // accepts the dialog, so the answer is read from the variable and not from the result of exec.
    QObject::connect(buttonBox, &QDialogButtonBox::clicked, &box, [&](QAbstractButton *button) {
        pressed = buttonBox->standardButton(button);
        box.accept();
    });
    layout->addWidget(buttonBox);
    // As high as the text needs, at most half the screen; as wide as the title.
    const QRect screen = ScreenOf(box.parentWidget());
    // One more than the number of lines: nine breaks make ten lines, counted as eleven, which
    // leaves a spare row.
    const int lines = int(text.count(QLatin1Char('\n'))) + 2;
    view->setMinimumSize(std::min(std::max(420, TitleWidth(box, caption)), screen.width() - 80),
                         120);
    // With a line spacing of 16, eleven lines ask for 11 * 16 + 12 = 188 pixels. A thousand lines
    // stop at half the screen, 540 of 1080, and the rest scrolls.
    view->setFixedHeight(
        std::clamp(lines * view->fontMetrics().lineSpacing() + 12, 120, screen.height() / 2));
    // Focus would otherwise start in the text view, which was added first; on the button, Enter
    // and Space answer at once.
    if (QPushButton *first = buttonBox->findChildren<QPushButton *>().value(0)) {
        first->setDefault(true);
        first->setFocus();
    }
    box.exec();
    return pressed;
}

// A text too high for a message box on the screen.
bool TooHigh(const QString &text, const QWidget *parent)
{
    // With a line spacing of 16 and 1080 usable pixels the limit is 720: 45 lines still fit a
    // message box, 46 make 736 and go to the scrolling one.
    const int lines = int(text.count(QLatin1Char('\n'))) + 1;
    const QFontMetrics fm(QApplication::font("QMessageBox"));
    return lines * fm.lineSpacing() > ScreenOf(parent).height() * 2 / 3;
}
} // namespace

// Both ways of showing the text give the same Mb answers, so a caller cannot tell which box was
// used. A new button set has to be added to both switches on the low four bits, or it falls back
// to a lone OK.
int TQtDialogs::MessageBox(const QString &text, const QString &caption, int flags)
{
    const QString shown = BoxText(text);
    QWidget *parent = BoxParent();
    if (TooHigh(shown, parent)) {
        using B = QDialogButtonBox;
        B::StandardButtons buttons = B::Ok;
        // With OK as the only button, closing the box also counts as OK; the sets below choose
        // their refusing button instead.
        B::StandardButton escape = B::Ok;
        switch (flags & 0xF) {
        case Mb::OkCancel:
            buttons = B::Ok | B::Cancel;
            escape = B::Cancel;
            break;
        case Mb::YesNo:
            buttons = B::Yes | B::No;
            escape = B::No;
            break;
        case Mb::YesNoCancel:
            buttons = B::Yes | B::No | B::Cancel;
            escape = B::Cancel;
            break;
        default:
            break;
        }
        switch (ScrollingBox(shown, caption, flags, buttons, escape)) {
        case B::Ok:
            return Mb::IdOk;
        case B::Yes:
            return Mb::IdYes;
        case B::No:
            return Mb::IdNo;
        default:
            return Mb::IdCancel;
        }
    }
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    // The texts carry file names, which may read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(shown);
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
    FitTitle(box, caption);
    // Escape and the close box arrive here as a button too: Cancel where there is one, No for the
    // yes and no pair, OK when it stands alone.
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

bool TQtDialogs::InputQuery(const QString &caption, const QString &prompt, QString &value)
{
    QInputDialog box(BoxParent());
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setInputMode(QInputDialog::TextInput);
    // The caller's value is the text first offered for editing.
    box.setTextValue(value);
    // The caption is the question (a file name, "Введите имя файла"): the box is wide enough
    // for the title bar to show it whole beside its own buttons, within the screen. Its layout
    // sets its bounds from its contents, so the field carries the width.
    if (auto *field = box.findChild<QLineEdit *>())
        field->setMinimumWidth(std::min(TitleWidth(box, caption), ScreenOf(&box).width()) - 20);
    if (box.exec() != QDialog::Accepted)
        return false;
    value = box.textValue();
    return true;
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
    TOFFrm form(BoxParent(), withFiles);
    // An empty title keeps the label the form came with.
    if (!title.isEmpty())
        form.Label1->setText(title);
    form.StartFolder = startFolder;
    // Any result other than 1 counts as a refusal.
    if (form.exec() != 1)
        return false;
    path = form.ShellTreeView1->SelectedPath();
    return true;
}

bool TQtDialogs::ChoosePath(QString &path)
{
    TOpenDlgFrm form(BoxParent());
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
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        // Row and parent belong to the source model, so the index is built there and not in the
        // proxy. Over another kind of model nothing is filtered.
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
    // A native dialog would ignore the proxy model set below, and with it the filter for
    // executables.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Programs here have no common suffix, so the pattern lets every name through and the proxy
    // decides by permission.
    dialog.setNameFilter(QStringLiteral("Программы (*)"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Открыть"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Папка:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Имя файла:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Тип файлов:"));
    dialog.setDirectory(QStringLiteral("/usr/bin"));
    // The dialog becomes the parent of the filter and deletes it.
    dialog.setProxyModel(new TExecutableFilter);
    // The list is checked as well because front() must not be called on an empty one.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    path = dialog.selectedFiles().front();
    return true;
}

bool TQtDialogs::AskLogin(const QString &resource, QString &user, QString &password)
{
    QDialog box(QApplication::activeWindow());
    box.setWindowTitle(QStringLiteral("Вход на сервер"));
    auto *form = new QFormLayout(&box);
    auto *where = new QLabel(resource, &box);
    where->setTextFormat(Qt::PlainText);
    form->addRow(where);
    // The known user name is offered for editing, while the password field starts empty.
    auto *name = new QLineEdit(user, &box);
    auto *secret = new QLineEdit(&box);
    secret->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Пользователь:"), name);
    form->addRow(QStringLiteral("Пароль:"), secret);
    auto *buttons = new QDialogButtonBox(&box);
    // The roles matter more than the texts: they make the button box emit accepted or rejected,
    // which the connections below turn into the dialog's result.
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    form->addRow(buttons);
    if (box.exec() != QDialog::Accepted)
        return false;
    user = name->text();
    password = secret->text();
    return true;
}

int TQtDialogs::AskReplace(const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::Question, caption, BoxText(text), QMessageBox::NoButton,
                    BoxParent());
    box.setTextFormat(Qt::PlainText);
    // The order here is the order in which the buttons are added, and the first one becomes the
    // default.
    const std::pair<const char *, int> buttons[] = {{"Заменить", Mb::IdReplace},
                                                    {"Заменить все", Mb::IdReplaceAll},
                                                    {"Пропустить", Mb::IdSkip},
                                                    {"Пропустить все", Mb::IdSkipAll}};
    // All four buttons share one role, so the pressed one is found by comparing pointers with this
    // list.
    std::vector<std::pair<QAbstractButton *, int>> answers;
    for (const auto &[label, answer] : buttons)
        answers.emplace_back(box.addButton(QString::fromUtf8(label), QMessageBox::AcceptRole),
                             answer);
    QAbstractButton *cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    // Named outright so that Escape and the close box end as Cancel.
    box.setEscapeButton(cancel);
    // The cast is sound because addButton with a text creates a QPushButton; the list only holds
    // it as its base type.
    box.setDefaultButton(static_cast<QPushButton *>(answers.front().first));
    FitTitle(box, caption);
    box.exec();
    for (const auto &[button, answer] : answers)
        if (box.clickedButton() == button)
            return answer;
    return Mb::IdCancel;
}

// The answers reuse the common codes: IdYes to run the file, IdNo to open it, IdCancel for the
// rest. Callers must not read IdNo as a refusal.
int TQtDialogs::AskRunScript(const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::Question, caption, BoxText(text), QMessageBox::NoButton,
                    BoxParent());
    box.setTextFormat(Qt::PlainText);
    QAbstractButton *run = box.addButton(QStringLiteral("Запустить"), QMessageBox::AcceptRole);
    QAbstractButton *open = box.addButton(QStringLiteral("Открыть"), QMessageBox::AcceptRole);
    QAbstractButton *cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setEscapeButton(cancel);
    // Enter does the harmless thing: a file from a stick is shown, not run.
    box.setDefaultButton(static_cast<QPushButton *>(open));
    FitTitle(box, caption);
    box.exec();
    if (box.clickedButton() == run)
        return Mb::IdYes;
    if (box.clickedButton() == open)
        return Mb::IdNo;
    return Mb::IdCancel;
}

// Only the icon bits of the last argument count: a value without them gets the information
// picture, and the button is OK whatever the low bits say.
void TQtDialogs::ShowNotices(const QStringList &lines, const QString &caption, int icon)
{
    // Plain text in a scrolling area: a thousand names keep the button on the screen.
    ScrollingBox(BoxText(lines.join(QLatin1Char('\n'))), caption,
                 (icon & 0xF0) ? icon : Mb::IconInformation, QDialogButtonBox::Ok,
                 QDialogButtonBox::Ok);
}

void InstallIconFactory()
{
    TShellIconList::SetFactory([](const TIconSlot &slot) {
        // A ready picture is used as it is, with no theme lookup and no arrow.
        if (!slot.fixed.isNull())
            return slot.fixed;
        QStyle *style = QApplication::style();
        QStyle::StandardPixmap fallback = QStyle::SP_FileIcon;
        if (slot.kind == TIconKind::Folder)
            fallback = slot.link ? QStyle::SP_DirLinkIcon : QStyle::SP_DirIcon;
        else if (slot.link)
            fallback = QStyle::SP_FileLinkIcon;
        // The theme is asked for the exact name, then for the generic one. If both are lacking,
        // the style's picture is used, and its link variants need no arrow drawn on them.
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
        // With its one-pixel outline the square covers 0 to 6 across and 9 to 15 down, the lower
        // left corner of a 16 by 16 picture.
        p.drawRect(0, 9, 6, 6);
        // The shaft rises to the point (5, 10), where the two short strokes of the head meet.
        p.drawLine(1, 14, 5, 10);
        p.drawLine(3, 10, 5, 10);
        p.drawLine(5, 10, 5, 12);
        return QIcon(pm);
    });
}
