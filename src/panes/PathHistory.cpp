#include "app/TMainForm.h"

void TMainForm::LHistBtnMouseUp(QToolButton *) {}
void TMainForm::HistitemClick(QAction *) {}
void TMainForm::LRemBtnClick() {}
void TMainForm::RRemBtnClick() {}
void TMainForm::SaveHist() {}
void TMainForm::LoadHist() {}
