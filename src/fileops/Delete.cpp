#include "app/TMainForm.h"

void TMainForm::DelBtnClick() {}
void TMainForm::AttrBtnClick() {}
