/*
 * Tests how desktop entries become editors a note can be opened in. The tests cover four things:
 * splitting an Exec line into words, expanding its field codes into a program and arguments run
 * without a shell, running terminal entries through a given terminal, and listing entries from
 * several folders. The listing is filtered by type, with each application shown once and sorted
 * ignoring case.
 */
#include "library/notes/editinapplications.h"
#include "support/testsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes `body` as UTF-8 to `folder/name`, where `name` may hold a subfolder, as with
// kde/kwrite.desktop.
void entry(const QString &folder, const QString &name, const QString &body)
{
    TestSupport::writeFile(folder + "/" + name, body.toUtf8());
}

} // namespace

TEST(EditInApplicationsTest, SplittingTheCommandLine)
{
    struct Case
    {
        const char *exec;
        QStringList words;
    };
    // Double quotes keep spaces inside one word, backslashes inside quotes escape the next
    // character, empty quotes make an empty word, and runs of spaces separate words.
    const Case cases[] = {
        {"gedit %U", {"gedit", "%U"}},
        {"  spaced   out  ", {"spaced", "out"}},
        {"\"/opt/My Editor/bin/edit\" --new %f", {"/opt/My Editor/bin/edit", "--new", "%f"}},
        {"sh -c \"echo \\\"hi\\\" \\$HOME\"", {"sh", "-c", "echo \"hi\" $HOME"}},
        {"a \"\" b", {"a", "", "b"}},
    };
    // A failed split compares as "<broken>", so it shows as a mismatch that names the Exec line.
    for (const Case &c : cases)
        EXPECT_EQ(EditInApplications::splitExec(QString::fromUtf8(c.exec))
                      .value_or(QStringList{"<broken>"}),
                  c.words)
            << c.exec;
    EXPECT_FALSE(EditInApplications::splitExec("broken \"quote"));
}

TEST(EditInApplicationsTest, CommandsNeverPassThroughAShell)
{
    EditInApplications::Application app;
    app.name = "Editor";
    app.icon = "editor-icon";
    app.desktopFile = "/usr/share/applications/editor.desktop";
    struct Case
    {
        const char *exec;
        QString program;
        QStringList arguments;
    };
    // The quote, $(…) and backticks would only act if a shell read the command. The command comes
    // back as a program and an argument list, so they must stay inside the one argument.
    const QString note = "/notes/it's $(rm -rf ~); `x`.txt";
    // %f gives the path and %U its file URL. An Exec line without a file code gets the path
    // appended. %i expands to --icon and the icon, %c to the name, %k to the desktop file, %% to a
    // single percent sign, and %d to nothing.
    const Case cases[] = {
        {"editor %f", "editor", {note}},
        {"editor", "editor", {note}},
        {"editor %U", "editor", {QUrl::fromLocalFile(note).toString()}},
        {"editor %i --title=%c %k %%x %F",
         "editor",
         {"--icon", "editor-icon", "--title=Editor", app.desktopFile, "%x", note}},
        {"editor %d %f", "editor", {note}},
        {"\"/opt/My Editor/edit\" --file=%f", "/opt/My Editor/edit", {"--file=" + note}},
    };
    for (const Case &c : cases) {
        app.exec = QString::fromUtf8(c.exec);
        const std::optional<Workspace::Command> command =
            EditInApplications::commandForFile(app, note);
        ASSERT_TRUE(command) << c.exec;
        EXPECT_EQ(command->program, c.program) << c.exec;
        EXPECT_EQ(command->arguments, c.arguments) << c.exec;
    }
    // An unknown field code, or an Exec line that will not split, yields no command.
    app.exec = "editor %z";
    EXPECT_FALSE(EditInApplications::commandForFile(app, note));
    app.exec = "\"unclosed";
    EXPECT_FALSE(EditInApplications::commandForFile(app, note));
}

TEST(EditInApplicationsTest, TerminalProgramsRunInTheDesktopsTerminalOrNotAtAll)
{
    QTemporaryDir folder;
    const QString entry = folder.filePath("vim.desktop");
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=Vim\nExec=vim %F\nTerminal=true\n"
               "MimeType=text/plain;\n");
    file.close();
    const std::optional<EditInApplications::Application> vim =
        EditInApplications::parseDesktopFile(entry, "vim.desktop");
    ASSERT_TRUE(vim);
    EXPECT_TRUE(vim->terminal);

    const QString note = "/notes/a b.txt";
    const std::optional<Workspace::Command> command =
        EditInApplications::commandForFile(*vim, note, "/usr/bin/x-terminal-emulator");
    ASSERT_TRUE(command);
    EXPECT_EQ(command->program, "/usr/bin/x-terminal-emulator");
    EXPECT_EQ(command->arguments, (QStringList{"-e", "vim", note}));

    // Without a terminal the entry is neither offered nor started.
    EXPECT_FALSE(EditInApplications::commandForFile(*vim, note, QString()));
    // Terminal entries are left out of the offered applications when no terminal is known.
    EXPECT_TRUE(
        EditInApplications::applicationsForTypes({*vim}, {"text/plain"}, QString()).isEmpty());
    EXPECT_EQ(
        EditInApplications::applicationsForTypes({*vim}, {"text/plain"}, "/usr/bin/xterm").size(),
        1);
}

TEST(EditInApplicationsTest, ListsEachApplicationOnceSortedIgnoringCase)
{
    QTemporaryDir user;
    QTemporaryDir system;
    const QString text = "[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %f\n"
                         "MimeType=%3;\n";
    // Of these, Viewer lacks a note type, Hidden has NoDisplay and the Link is no application, so
    // none is listed. The two entries named beta appear once.
    entry(system.path(), "zeta.desktop", text.arg("zeta", "zeta", "text/plain"));
    entry(system.path(), "alpha.desktop", text.arg("Alpha", "alpha", "text/markdown"));
    entry(system.path(), "Beta.desktop", text.arg("beta", "beta", "text/plain;text/markdown"));
    entry(system.path(), "beta-again.desktop", text.arg("beta", "beta2", "text/x-markdown"));
    entry(system.path(), "viewer.desktop", text.arg("Viewer", "viewer", "image/png"));
    entry(system.path(), "hidden.desktop",
          text.arg("Hidden", "hidden", "text/plain") + "NoDisplay=true\n");
    entry(system.path(), "link.desktop", "[Desktop Entry]\nType=Link\nName=L\nURL=x\n");
    entry(system.path(), "kde/kwrite.desktop", text.arg("KWrite", "kwrite", "text/plain"));
    // The user's entry of the same id hides the system's.
    entry(user.path(), "zeta.desktop", text.arg("Zeta Mine", "zeta", "text/plain"));
    // Keys are taken from the [Desktop Entry] group even when another group comes first. A
    // MimeType list without a final semicolon still matches.
    entry(system.path(), "other-group.desktop",
          "[Desktop Action x]\nName=Wrong\n[Desktop Entry]\nType=Application\nName=Grouped\n"
          "Exec=g\nMimeType=text/plain\n");

    const auto all = EditInApplications::allApplications({user.path(), system.path()});
    const auto apps =
        EditInApplications::applicationsForTypes(all, EditInApplications::noteMimeTypes());
    QStringList names;
    for (const auto &app : apps)
        names << app.name;
    EXPECT_EQ(names, (QStringList{"Alpha", "beta", "Grouped", "KWrite", "Zeta Mine"}));
    // An entry in a subfolder takes an id that joins the folder and file with a dash.
    EXPECT_EQ(apps.at(3).id, "kde-kwrite.desktop");

    // The lookup runs over all entries, so it can find one that handles none of the note types.
    const auto named = EditInApplications::applicationNamed(all, "viewer");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->exec, "viewer %f");
    EXPECT_FALSE(EditInApplications::applicationNamed(all, "no such program anywhere"));
    EXPECT_FALSE(EditInApplications::applicationNamed(all, "../../bin/sh"));
}
