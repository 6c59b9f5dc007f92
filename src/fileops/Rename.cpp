#include "app/TMainForm.h"

void TMainForm::N2Click() {}
void TMainForm::MenuItem14Click() {}
void TMainForm::N16Click() {}
void TMainForm::N18Click() {}
void TMainForm::N13Click() {}
void TMainForm::MenuItem11Click() {}
void TMainForm::N38Click() {}
void TMainForm::N37Click() {}
