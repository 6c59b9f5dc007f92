#include "app/TMainForm.h"

void TMainForm::LeftLVMouseDown(Qt::MouseButton, QPoint pos)
{
    m_dragStart = pos;
}

void TMainForm::RightLVMouseDown(Qt::MouseButton, QPoint pos)
{
    m_dragStart = pos;
}

void TMainForm::LeftLVMouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, QPoint) {}
void TMainForm::RightLVMouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, QPoint) {}
