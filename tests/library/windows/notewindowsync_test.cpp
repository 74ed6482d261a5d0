/*
 * Checks NoteWindowSync's two decision functions against tables of cases: decideSave, which picks
 * what a save does, and onActivation, which picks what happens when the window is activated. Each
 * row pairs the window's text, the loaded text and a DiskChangeCheck change with the expected
 * result. Rows whose window text equals the loaded text are named "nothing edited".
 */
#include "library/windows/notewindowsync.h"

#include <gtest/gtest.h>

namespace {
using Change = DiskChangeCheck::Change;
using Save = NoteWindowSync::Save;
using Activation = NoteWindowSync::Activation;
} // namespace

TEST(NoteWindowSync, SaveDecisionTable)
{
    struct Case
    {
        const char *name;
        const char *window;
        const char *loaded;
        Change disk;
        // Only the Modified rows set this; it separates Adopt, where the file "ab" matches the
        // window, from Conflict, where "ac" does not.
        const char *file;
        Save expected;
    };
    const Case cases[] = {
        {"nothing edited", "a", "a", Change::None, "", Save::Nothing},
        {"nothing edited, the file changed meanwhile", "a", "a", Change::Modified, "b",
         Save::Nothing},
        {"edited", "ab", "a", Change::None, "", Save::Write},
        {"edited, the file deleted meanwhile", "ab", "a", Change::Deleted, "", Save::Write},
        {"edited to an empty text", "", "a", Change::None, "", Save::Write},
        {"edited, the file changed to the same text", "ab", "a", Change::Modified, "ab",
         Save::Adopt},
        {"edited, the file changed to another text", "ab", "a", Change::Modified, "ac",
         Save::Conflict},
    };
    for (const Case &c : cases) {
        // Labels any failure in this loop with the case's name.
        SCOPED_TRACE(c.name);
        // The test data is kept as UTF-8 literals and converted to QString only at the call.
        EXPECT_EQ(NoteWindowSync::decideSave(QString::fromUtf8(c.window),
                                             QString::fromUtf8(c.loaded), c.disk,
                                             QString::fromUtf8(c.file)),
                  c.expected);
    }
}

TEST(NoteWindowSync, ActivationTable)
{
    // There is no file text here, because onActivation takes only the window text, the loaded text
    // and the change.
    struct Case
    {
        const char *name;
        const char *window;
        const char *loaded;
        Change disk;
        Activation expected;
    };
    // With Modified, the result depends only on whether window equals loaded: TakeOver when they
    // match, Conflict when they differ.
    const Case cases[] = {
        {"unchanged file", "ab", "a", Change::None, Activation::Nothing},
        {"changed elsewhere, nothing edited", "a", "a", Change::Modified, Activation::TakeOver},
        {"changed elsewhere and edited here", "ab", "a", Change::Modified, Activation::Conflict},
        // A deleted note keeps its text in the window; an edit writes it anew.
        {"deleted, nothing edited", "a", "a", Change::Deleted, Activation::Nothing},
        {"deleted, edited", "ab", "a", Change::Deleted, Activation::Nothing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NoteWindowSync::onActivation(QString::fromUtf8(c.window),
                                               QString::fromUtf8(c.loaded), c.disk),
                  c.expected);
    }
}
