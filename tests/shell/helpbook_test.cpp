/*
 * Checks the help book against the program that uses it. It covers which language book is chosen,
 * which page names may reach the frame script, and that every page the sources or quick-help files
 * ask for exists in both books. It also checks that every internal link and fragment resolves
 * through the help scheme, that the help view refuses navigation outside the book, and that two
 * pages describe the window as it behaves. Requested names come from a regular-expression scan of
 * the sources. Links are resolved with PreviewSchemeHandler::fileForUrl, the same call the help
 * scheme uses, so a link passes only if that call serves a file for it.
 */
#include "library/preview/previewschemehandler.h"
#include "platform/bundle.h"
#include "platform/window/urlschemes.h"
#include "shared/quickhelp.h"
#include "shell/helpbook.h"
#include "shell/helpview.h"
#include "support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The books every requested page and every quick-help text must exist in; a page present in only
// one of them fails.
const QStringList bookLanguages = {QStringLiteral("en"), QStringLiteral("de")};

// Every page name a help request in the program's sources asks for.
QSet<QString> pagesRequestedBySources()
{
    // The source tree is found from the resources folder given at build time; cleanPath folds the
    // "..", giving the src folder beside it.
    const QString sources =
        QDir::cleanPath(QStringLiteral(LOREWICK_SOURCE_RESOURCES) + QStringLiteral("/../src"));
    // Each pattern captures the page name as group 1 and matches only a string literal, so a
    // request written with a variable is not found; the test therefore also checks a list of known
    // names.
    static const QRegularExpression requests[] = {
        // HelpRequest::askForPage(QStringLiteral("Page")), openHelpPage(QStringLiteral("Page"))
        QRegularExpression(
            QStringLiteral(R"re((?:askForPage|openHelpPage)\(\s*QStringLiteral\("([^"]*)"\))re")),
        // {"action", Announcement::Help, "Page"}
        QRegularExpression(QStringLiteral(R"re(Announcement::Help\s*,\s*"([^"]*)")re")),
        // static constexpr const char *helpPageName = "Page";
        QRegularExpression(QStringLiteral(R"re(helpPageName\s*=\s*"([^"]*)")re")),
    };
    QSet<QString> pages;
    // Walks every .cpp and .h file below src, subfolders included.
    QDirIterator it(sources, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString text = QString::fromUtf8(TestSupport::readFile(it.next()));
        for (const QRegularExpression &request : requests) {
            // globalMatch yields every occurrence in a file, and the set drops names asked for in
            // several places.
            for (auto match = request.globalMatch(text); match.hasNext();)
                pages.insert(match.next().captured(1));
        }
    }
    return pages;
}

QStringList pagesOf(const QString &language)
{
    // Only .htm files directly in the language folder, sorted by name, so the two books' lists can
    // be compared with ==.
    QStringList pages = QDir(HelpBook::helpbookRoot() + QLatin1Char('/') + language)
                            .entryList({QStringLiteral("*.htm")}, QDir::Files, QDir::Name);
    return pages;
}

} // namespace

TEST(HelpBook, ChoosesTheBookOfTheLanguageElseEnglish)
{
    // Each case gives the preferred language handed to HelpBook, the book folder it must pick and
    // that book's window title.
    const struct
    {
        const char *language;
        const char *book;
        const char *title;
    } cases[] = {
        {"de", "de", "Lorewick Hilfe"},
        {"en", "en", "Lorewick Help"},
        {"fr", "en", "Lorewick Help"},
        {"", "en", "Lorewick Help"},
        // Not a language code: never a path out of the book.
        {"../de", "en", "Lorewick Help"},
        {"de/../..", "en", "Lorewick Help"},
    };
    // Anything but a known code falls back to English, so "fr", "" and the path strings all end in
    // the en folder.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        const HelpBook book{QString::fromLatin1(c.language)};
        EXPECT_EQ(book.langCode(), QLatin1String(c.book));
        EXPECT_EQ(book.windowTitle(), QLatin1String(c.title));
        // The chosen folder must really hold index.htm, e.g. "fr" gives the en folder's index.htm.
        EXPECT_TRUE(QFileInfo(book.helpbookPath() + "/index.htm").isFile());
        EXPECT_EQ(book.indexUrl().toString(),
                  QStringLiteral("lorewick-help://book/%1/index.htm").arg(c.book));
    }
}

TEST(HelpBook, OnlyPlainPageNamesReachTheScript)
{
    // A valid name becomes a script that points the frame at "<name>.htm", with the name between
    // double quotes.
    EXPECT_EQ(HelpBook::scriptForPage(QStringLiteral("Prefs_File-2")),
              QStringLiteral("document.getElementById('theIFrame').src = \"Prefs_File-2.htm\";"));
    for (const char *name : {"start", "Spelling", "Books_Icons-2", "X"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(HelpBook::isValidPageName(QString::fromLatin1(name)));
    }
    // Refused: empty, quotes, script breaking, path separators, spaces, an extension, backslash,
    // markup, a newline and non-ASCII letters; the accepted names above use only letters, digits,
    // '_' and '-'.
    for (const char *name : {"", "x'", "x\"", "a'; alert(1); '", "../start", "a/b", "a b",
                             "start.htm", "x\\", "x</script>", "x\n", "Ä"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(HelpBook::isValidPageName(QString::fromUtf8(name)));
        // For a refused name the script is empty, so nothing is run for it.
        EXPECT_TRUE(HelpBook::scriptForPage(QString::fromUtf8(name)).isEmpty());
    }
}

TEST(HelpBook, EveryRequestedPageExistsInBothLanguages)
{
    QSet<QString> pages = pagesRequestedBySources();
    // The scan must find the requests we know of; finding none would prove nothing.
    for (const char *known : {"start", "BooksOrganize", "BooksIcons", "DragDropFormat", "Spelling",
                              "CustomPHPInterpreter"}) {
        EXPECT_TRUE(pages.contains(QString::fromLatin1(known))) << known;
    }
    // And every page a quick-help file's detail button opens.
    for (auto it = QuickHelp::idMap().cbegin(); it != QuickHelp::idMap().cend(); ++it) {
        SCOPED_TRACE(it.value().toStdString());
        const QString file =
            Bundle::pathForResource(it.value(), QStringLiteral("txt"), QStringLiteral("QuickHelp"));
        // Without the file the rest of this id's checks would read nothing, so the test stops
        // here.
        ASSERT_FALSE(file.isEmpty());
        const QJsonObject entry = QJsonDocument::fromJson(TestSupport::readFile(file)).object();
        for (const QString &language : bookLanguages) {
            const QJsonObject texts = entry.value(language).toObject();
            EXPECT_FALSE(texts.value("title").toString().isEmpty()) << language.toStdString();
            EXPECT_FALSE(texts.value("text").toString().isEmpty()) << language.toStdString();
        }
        // A file without "detail" inserts "", which fails isValidPageName below.
        pages.insert(entry.value("detail").toString());
    }
    // std::as_const keeps the range-for from detaching the set.
    for (const QString &page : std::as_const(pages)) {
        SCOPED_TRACE(page.toStdString());
        EXPECT_TRUE(HelpBook::isValidPageName(page));
        for (const QString &language : bookLanguages)
            EXPECT_TRUE(QFileInfo(HelpBook(language).pagePath(page)).isFile())
                << language.toStdString();
    }
}

TEST(HelpBook, EveryInternalLinkResolvesAndBothBooksHaveTheSamePages)
{
    // Both books must hold the same file names, not merely the requested ones.
    EXPECT_EQ(pagesOf(QStringLiteral("en")), pagesOf(QStringLiteral("de")));
    // Captures double-quoted href and src values only; single-quoted attributes are not checked.
    static const QRegularExpression reference(
        QStringLiteral(R"re(\b(?:href|src)\s*=\s*"([^"]*)")re"));
    static const QRegularExpression anchor(QStringLiteral(R"re(\bid\s*=\s*"([^"]*)")re"));
    // Counts checked links; the final check over 100 shows the scan found links at all.
    int checked = 0;
    for (const QString &language : bookLanguages) {
        const QString folder = HelpBook::helpbookRoot() + QLatin1Char('/') + language;
        for (const QString &page : pagesOf(language)) {
            const QString text = QString::fromUtf8(TestSupport::readFile(folder + "/" + page));
            // Each page must carry a Content-Security-Policy.
            EXPECT_TRUE(text.contains(QStringLiteral("Content-Security-Policy")))
                << page.toStdString();
            for (auto match = reference.globalMatch(text); match.hasNext();) {
                const QUrl url(match.next().captured(1));
                SCOPED_TRACE((language + "/" + page + " -> " + url.toString()).toStdString());
                const QString scheme = url.scheme();
                // External https, mailto and about:blank links are left alone; any other scheme,
                // e.g. http or file, fails the assert below.
                if (scheme == QLatin1String("https") || scheme == QLatin1String("mailto") ||
                    url.toString() == QLatin1String("about:blank"))
                    continue;
                ASSERT_TRUE(scheme.isEmpty());
                // Resolved as the help view resolves it: inside the book only.
                const QUrl base(QStringLiteral("lorewick-help://book/%1/%2").arg(language, page));
                const QString file = PreviewSchemeHandler::fileForUrl(
                    base.resolved(url), QLatin1String(UrlSchemes::helpScheme),
                    QLatin1String(UrlSchemes::helpHost), HelpBook::helpbookRoot(),
                    HelpBook::helpbookRoot());
                // An empty result means the scheme would not serve this link.
                ASSERT_FALSE(file.isEmpty());
                // A fragment must name an id in the target page; ids are gathered from that page's
                // raw text.
                if (url.hasFragment()) {
                    QSet<QString> ids;
                    const QString target = QString::fromUtf8(TestSupport::readFile(file));
                    for (auto id = anchor.globalMatch(target); id.hasNext();)
                        ids.insert(id.next().captured(1));
                    EXPECT_TRUE(ids.contains(url.fragment()));
                }
                ++checked;
            }
        }
    }
    // Both books together must yield more than 100 checked links.
    EXPECT_GT(checked, 100);
}

TEST(HelpView, StaysInsideTheBook)
{
    HelpView view;
    const QUrl index(QStringLiteral("lorewick-help://book/en/index.htm"));
    // The view gets the book's root and the index URL it treats as the frame page.
    view.showBook(HelpBook::helpbookRoot(), index);
    // Asks the view whether it lets a navigation of the given type to url happen, in the main
    // frame (main true) or in a subframe.
    const auto accepts = [&](const char *url, QWebEnginePage::NavigationType type, bool main) {
        return view.acceptsNavigation(QUrl(QString::fromLatin1(url)), type, main, index);
    };
    using Page = QWebEnginePage;
    // The frame page itself, loaded by us; never replaced by a link.
    EXPECT_TRUE(accepts("lorewick-help://book/en/index.htm", Page::NavigationTypeTyped, true));
    // The main frame takes only the typed load of index.htm; a click or any other load there is
    // refused.
    EXPECT_FALSE(
        accepts("lorewick-help://book/en/index.htm", Page::NavigationTypeLinkClicked, true));
    EXPECT_FALSE(accepts("lorewick-help://book/en/start.htm", Page::NavigationTypeOther, true));
    // The frame moves between the book's pages, by our script and by the book's links.
    EXPECT_TRUE(accepts("lorewick-help://book/en/start.htm", Page::NavigationTypeOther, false));
    // Subframe navigation may go to either language's pages.
    EXPECT_TRUE(
        accepts("lorewick-help://book/de/Zephyl.htm", Page::NavigationTypeLinkClicked, false));
    // Nothing else shows inside, neither in the page nor in its frame.
    for (const char *url :
         {"file:///etc/passwd", "https://example.org/", "lorewick-preview://note/",
          "lorewick-help://other/en/start.htm", "data:text/html,x"}) {
        SCOPED_TRACE(url);
        for (const bool main : {true, false}) {
            EXPECT_FALSE(accepts(url, Page::NavigationTypeLinkClicked, main));
            EXPECT_FALSE(accepts(url, Page::NavigationTypeOther, main));
        }
    }
    // The scheme hands out files of the book and nothing beside it.
    const QString root = HelpBook::helpbookRoot();
    // The file the help scheme would serve for url, with the book root as its only root; empty
    // means refused.
    const auto served = [&](const char *url) {
        return PreviewSchemeHandler::fileForUrl(QUrl(QString::fromLatin1(url)),
                                                QLatin1String(UrlSchemes::helpScheme),
                                                QLatin1String(UrlSchemes::helpHost), root, root);
    };
    // The book root's style sheet and a language page are served.
    EXPECT_FALSE(served("lorewick-help://book/help.css").isEmpty());
    EXPECT_FALSE(served("lorewick-help://book/de/start.htm").isEmpty());
    // Refused: ".." out of the book, plain or percent-encoded, the bare host root and another
    // scheme.
    for (const char *url : {"lorewick-help://book/../QuickHelp/Add%20File.txt",
                            "lorewick-help://book/%2E%2E/strings/en/MainMenu.json",
                            "lorewick-help://book/en/../../css.css", "lorewick-help://book/",
                            "lorewick-preview://book/en/start.htm"}) {
        SCOPED_TRACE(url);
        EXPECT_TRUE(served(url).isEmpty());
    }
}

// Statements of the book about the window that must match what it does: Escape in
// the name field leaves the hits but keeps the field's text (it never empties it),
// and the attachment pane is the splitter's last view, right of the editor.
TEST(HelpBook, TheSearchAndAttachmentPagesDescribeWhatTheWindowDoes)
{
    // A page must contain says and must not contain neverSays.
    struct Claim
    {
        const char *language;
        const char *page;
        const char *says;
        const char *neverSays;
    };
    const Claim claims[] = {
        {"en", "Search", "the text stays in\nthe field", "clears the field"},
        {"de", "Search", "der Text bleibt im Feld stehen", "leert das Feld"},
        {"en", "Attachments", "attachment pane right of the editor", "below the note list"},
        {"de", "Attachments", "Anhangsbereich rechts neben dem Editor", "unter der Notizliste"},
    };
    for (const Claim &claim : claims) {
        SCOPED_TRACE(std::string(claim.language) + "/" + claim.page);
        const QString page = QString::fromUtf8(TestSupport::readFile(
            HelpBook(QString::fromLatin1(claim.language)).pagePath(claim.page)));
        // An empty page would make the neverSays check pass for nothing, so a missing file stops
        // this case.
        ASSERT_FALSE(page.isEmpty());
        EXPECT_TRUE(page.contains(QString::fromUtf8(claim.says)));
        EXPECT_FALSE(page.contains(QString::fromUtf8(claim.neverSays)));
    }
}
