#pragma once

class QComboBox;

/// An editable combo box with a history offers the history's matching entries in a list under
/// the box while the user types; what the user typed stays as typed (no inline completion, which
/// appends the rest of the first match and makes "*" a "*.txt"). Entries match with case.
void OfferHistoryAsPopup(QComboBox *box);
