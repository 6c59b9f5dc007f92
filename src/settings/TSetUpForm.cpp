/*
 * Builds the settings window and carries values between its controls and the shared options
 * object. LoadOptions fills the switches before a window exists; the constructor then shows them
 * in the check boxes and connects the handlers. Execute stores the saved paths and runs the
 * dialog, and showing it fills the list and the extension fields. Ticks reach the options at once,
 * while the extension lists wait for Apply, which also saves the file. Edited paths are not stored
 * here: the caller fetches them with SavedPaths.
 */
#include "settings/TSetUpForm.h"
#include "components/DialogPlace.h"
#include "components/TAnchorPanel.h"
#include "components/ThemeIcon.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/ProgramDir.h"
#include "settings/TIniFile.h"
#include "settings/TOptions.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

TSetUpForm::TSetUpForm(TOptions &options, QWidget *parent)
    : QDialog(parent)
    , m_options(options)
{
    setObjectName(QStringLiteral("SetUpForm"));
    setWindowTitle(QStringLiteral("SetUpForm"));
    setFixedSize(445, 399);
    auto *root = new TAnchorPanel(this, QStringLiteral("SetUpPanel"), QSize(445, 399));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root);

    GroupBox1 = new QGroupBox(QStringLiteral("Просматриваемые файлы"));
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    root->Place(GroupBox1, QRect(8, 6, 429, 158), akLeft | akTop | akRight);
    struct Row
    {
        // References to the member pointers, so the loop below sets Label1 to Label4 and Edit1 to
        // Edit4 themselves through the table.
        QLabel *&label;
        QLineEdit *&edit;
        int n, labelY, editY;
        const char *caption;
    };
    // The order of the rows fixes which field holds which list: FormShow and Apply rely on Edit1
    // being text, Edit2 images, Edit3 audio and Edit4 video.
    const Row rows[] = {{Label1, Edit1, 1, 14, 26, "Текст"},
                        {Label2, Edit2, 2, 49, 62, "Изображения"},
                        {Label3, Edit3, 3, 84, 97, "Аудио"},
                        {Label4, Edit4, 4, 119, 132, "Видео"}};
    for (const Row &r : rows) {
        r.label = new QLabel(QString::fromUtf8(r.caption), GroupBox1);
        r.label->setObjectName(QStringLiteral("Label%1").arg(r.n));
        r.label->move(8, r.labelY);
        r.edit = new QLineEdit(GroupBox1);
        r.edit->setObjectName(QStringLiteral("Edit%1").arg(r.n));
        r.edit->setGeometry(7, r.editY, 414, 21);
    }

    CheckBox1 = new QCheckBox(QStringLiteral("Копировать средствами OS"));
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // Only a starting state: FormCreate sets the tick from the options before the constructor
    // ends.
    CheckBox1->setChecked(true);
    root->Place(CheckBox1, QRect(8, 169, 167, 17));
    CheckBox2 = new QCheckBox(QStringLiteral("Удалять в карзину"));
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    root->Place(CheckBox2, QRect(175, 169, 122, 17));
    CheckBox3 = new QCheckBox(QStringLiteral("Системные иконки"));
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    root->Place(CheckBox3, QRect(296, 169, 122, 17));

    GroupBox2 = new QGroupBox(QStringLiteral("Сохраненные ссылки"));
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    root->Place(GroupBox2, QRect(8, 188, 430, 178), akLeft | akTop | akRight | akBottom);
    SpeedButton1 = new QToolButton(GroupBox2);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setToolTip(QStringLiteral("Удалить"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setGeometry(6, 15, 23, 22);
    SpeedButton2 = new QToolButton(GroupBox2);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setToolTip(QStringLiteral("Очистить все"));
    SpeedButton2->setAutoRaise(true);
    SpeedButton2->setGeometry(34, 15, 23, 22);
    ListBox1 = new QListWidget(GroupBox2);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(7, 39, 415, 131);
    GuardedConnect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    GuardedConnect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    SpeedButton1->setIcon(ThemeIcon(QStringLiteral("edit-delete"), QStyle::SP_TrashIcon));
    SpeedButton2->setIcon(
        ThemeIcon(QStringLiteral("edit-clear-all"), QStyle::SP_DialogResetButton));

    BitBtn1 = new QPushButton(QStringLiteral("OK"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    root->Place(BitBtn1, QRect(251, 371, 88, 25), akRight | akBottom);
    // OK only closes the dialog with the accepted result; nothing is saved until Apply is called.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    root->Place(BitBtn2, QRect(348, 371, 88, 25), akRight | akBottom);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
    // Connected after the ticks show the options: a tick the user sets is told, not the start.
    GuardedConnect(CheckBox3, &QCheckBox::toggled, this, [this](bool on) {
        // Set before the message, so the option already has its new value while the message box is
        // open.
        m_options.SystemIcons = on;
        CheckBox3Click();
    });
    // The options follow the ticks at once, so every command sees what the window shows.
    GuardedConnect(CheckBox1, &QCheckBox::toggled, this,
                   [this](bool on) { m_options.CopywithOS = on; });
    GuardedConnect(CheckBox2, &QCheckBox::toggled, this,
                   [this](bool on) { m_options.DeleteBasket = on; });
}

namespace {

void TellSlowListing()
{
    Dialogs().MessageBox(QStringLiteral("Загрузка файлов в список будет дольше"),
                         QStringLiteral("SetUpForm"), Mb::Ok);
}

} // namespace

// Static because it runs without a window; it gives the same warning that ticking CheckBox3 gives
// later.
void TSetUpForm::LoadOptions(TOptions &options)
{
    options.LoadSets(TIniFile(ProgramFile(QStringLiteral("Tavrix.ini"))));
    if (options.SystemIcons)
        TellSlowListing();
}

// Has to run before the toggled handlers are connected: setChecked emits toggled when the state
// changes, and a stored SystemIcons would then bring up the slow-listing message each time the
// window is built.
void TSetUpForm::FormCreate()
{
    CheckBox1->setChecked(m_options.CopywithOS);
    CheckBox2->setChecked(m_options.DeleteBasket);
    CheckBox3->setChecked(m_options.SystemIcons);
}

void TSetUpForm::CheckBox3Click()
{
    if (CheckBox3->isChecked())
        TellSlowListing();
}

void TSetUpForm::showEvent(QShowEvent *event)
{
    CentreOnOwner(*this);
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Filling the controls again then would undo the deletions and the text typed so
    // far.
    if (!event->spontaneous())
        Guard([this] { FormShow(); });
}

void TSetUpForm::FormShow()
{
    // Cleared first, since the same window can be shown more than once and the paths would
    // otherwise pile up.
    ListBox1->clear();
    ListBox1->addItems(m_savedPaths);
    Edit1->setText(m_options.TextExts);
    Edit2->setText(m_options.ImageExts);
    Edit3->setText(m_options.AudioExts);
    Edit4->setText(m_options.VideoExts);
}

void TSetUpForm::SpeedButton1Click()
{
    const int index = ListBox1->currentRow();
    // A list can have a current row that is not selected, so both are checked: the button deletes
    // only what is shown as selected.
    if (index < 0 || !ListBox1->item(index) || !ListBox1->item(index)->isSelected())
        return;
    // takeItem removes the row but leaves its item to the caller to delete.
    delete ListBox1->takeItem(index);
    if (ListBox1->count() > 0) {
        // The next row has moved up into the freed index. With three rows, deleting index 0
        // selects 0 again; deleting index 2 leaves two rows, and min(2, 1) selects the last.
        const int next = std::min(index, ListBox1->count() - 1);
        ListBox1->setCurrentRow(next);
        ListBox1->item(next)->setSelected(true);
    } else {
        ListBox1->setCurrentRow(-1);
    }
}

void TSetUpForm::SpeedButton2Click()
{
    if (ListBox1->count() == 0)
        return;
    if (Dialogs().MessageBox(QStringLiteral("Очистить список?"),
                             QStringLiteral("Удаление всех записей"), Mb::YesNo) == Mb::IdYes)
        ListBox1->clear();
}

int TSetUpForm::Execute(const QStringList &savedPaths)
{
    // Stored before exec, because FormShow fills the list from it while the dialog opens.
    m_savedPaths = savedPaths;
    return exec();
}

// Fills the options first and saves them second, so when Save throws, the options in memory
// already hold the window's values while the file keeps its old ones.
void TSetUpForm::Apply()
{
    m_options.TextExts = Edit1->text();
    m_options.ImageExts = Edit2->text();
    m_options.AudioExts = Edit3->text();
    m_options.VideoExts = Edit4->text();
    m_options.DeleteBasket = CheckBox2->isChecked();
    m_options.SystemIcons = CheckBox3->isChecked();
    m_options.CopywithOS = CheckBox1->isChecked();
    // One save for all the keys: a failure or a kill leaves the file as it was.
    TIniFile ini(ProgramFile(QStringLiteral("Tavrix.ini")));
    m_options.Save(ini);
}

// Read from the list widget, since the deletions happen only there: m_savedPaths still holds what
// Execute was given.
QStringList TSetUpForm::SavedPaths() const
{
    QStringList paths;
    for (int i = 0; i < ListBox1->count(); ++i)
        paths.append(ListBox1->item(i)->text());
    return paths;
}
