#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// HTML cleaned into indented XHTML in UTF-8 by libtidy, in-process, with the settings
// the ePub chapters need: XHTML output, indentation where it helps, lines wrapped only
// beyond 50000 columns.
class XhtmlTidy
{
public:
    // The cleaned document; nullopt when tidy finds errors it will not repair (as the
    // command-line tool, which then leaves the file alone). `diagnostics` receives
    // tidy's report either way.
    static std::optional<QByteArray> tidyHTML(const QByteArray &html,
                                              QString *diagnostics = nullptr);

    // As tidyHTML(), but tags HTML does not know (a note's "<Ctrl>" or "<branch>", typed
    // as text and passed through by a converter) are turned into text when tidy
    // refuses them, so that such a page still becomes well-formed XHTML.
    static std::optional<QByteArray> tidyHTMLWithUnknownTagsAsText(const QByteArray &html,
                                                                   QString *diagnostics = nullptr);

    // Rewrites the file in place (atomically), unknown tags as text; false, with the
    // file unchanged, when it cannot be read or written or tidy still refuses it.
    static bool tidyFile(const QString &path, QString *error = nullptr);
};
