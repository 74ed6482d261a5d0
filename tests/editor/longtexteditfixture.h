#pragma once

// What the tests of long edits in an editor view share: the editor's settings as a
// fresh start has them, and the check that the document shown holds the view's copy
// of its text.

#include "editor/documenttext.h"
#include "editor/editordefaults.h"
#include "editor/editorview.h"
#include "platform/userdefaults.h"

#include "support/testsupport.h"

#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>

class LongTextEditFixture : public ::testing::Test
{
protected:
    // A step of a sequence of edits, run alike in two views.
    struct Step
    {
        const char *name;
        std::function<void(EditorView &)> act;
    };

    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        EditorDefaults::registerStandardEditorDefaults();
    }
    void TearDown() override
    {
        TestSupport::finishBackgroundWork();
        UserDefaults::resetStandardForTesting();
    }
    // Whether the document shown holds what the view's copy of it says, read from
    // its blocks (every block break as a line feed).
    static bool documentHoldsString(EditorView &view)
    {
        const QString blocks =
            DocumentText::textOfRange(view.document(), 0, view.document()->characterCount() - 1);
        return blocks == QString(view.string()).replace(QChar(QChar::ParagraphSeparator), u'\n');
    }
};
