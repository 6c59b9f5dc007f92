#include "components/HistoryCombo.h"

#include <QComboBox>
#include <QCompleter>

void OfferHistoryAsPopup(QComboBox *box)
{
    // The box's own completer follows its items as the history changes.
    QCompleter *completer = box->completer();
    if (!completer)
        return;
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setCaseSensitivity(Qt::CaseSensitive);
}
