#pragma once

#include "library/notebooks/shownnotebook.h"

// The notebook a test shows to the parts of the window it drives on their own: the
// folder it was last given ("" for none).
class TestNotebook : public ShownNotebook
{
public:
    TestNotebook() = default;
    explicit TestNotebook(const QString &folder) : path(folder) {}

    QString path;
    QString folder() const override { return path; }
};
