#include "app/TMainForm.h"

void TMainForm::CopyBtnClick() {}
