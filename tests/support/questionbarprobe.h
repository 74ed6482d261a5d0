#pragma once

#include "shared/window/questionbar.h"

#include <QPushButton>

// The button a question bar suggests, found as the user sees it: the one drawn as
// the default button; null when the question suggests none.
inline QPushButton *suggestedButtonOf(const QuestionBar *bar)
{
    const QList<QPushButton *> buttons = bar->findChildren<QPushButton *>();
    for (QPushButton *button : buttons)
        if (button->isDefault() && !button->isHidden())
            return button;
    return nullptr;
}
