#pragma once

#include <QMap>
#include <QString>

#include <functional>

// The preview's page and the toolbar's word counter, worked out from the note's
// text and the settings alone, so that the web view only shows what this gives it.
class PreviewPage
{
public:
    // The page around a converted fragment: a head with the encoding, the rule that
    // fits every image to the width and the style sheet; then the fragment itself as
    // the page's content (there is no body element of our own).
    static QString pageWithStyle(const QString &style, const QString &fragment);

    // Every image reference `src="<prefix><name>"` of a name in `images` (file name
    // to data URI) becomes `src="<data URI>"`. The prefix is "assets/" for package
    // notes. A name is also found the way a dragged-in reference spells it
    // (percent-encoded), and only as the whole attribute value.
    static QString replaceImageReferences(const QString &page, const QMap<QString, QString> &images,
                                          bool packageMode);
    // Whether replaceImageReferences would find a reference to the file `name` in
    // `page`: answered for any number of names after one pass over the page, so that
    // only the pictures a page shows need to be read.
    static std::function<bool(const QString &name)> imageReferenceFinder(const QString &page,
                                                                         bool packageMode);

    // The style sheet "<support>/BuiltInStyleSheets/<name>" as UTF-8; empty when unreadable.
    static QString styleSheetText(const QString &supportFolder, const QString &styleName);

    // The whole page: the conversion of `text` in `language`, wrapped, with the
    // image references replaced.
    static QString render(const QString &text, const QString &language, bool doCriticMarkup,
                          const QString &style, const QMap<QString, QString> &images,
                          bool packageMode);

    struct Counts
    {
        qsizetype words = 0;
        qsizetype characters = 0;
    };
    // Characters with or without blanks (and tabs) and line breaks; words are the
    // pieces between white space, one-character pieces only when they count as words.
    static Counts count(const QString &text, bool countWhitespaces, bool countNewlines,
                        bool charsAsWords);
    // count() of a run of a text, which adds up with the runs before and after it
    // when it ends after a line break (and leaves out count()'s rule of no words
    // without characters).
    static Counts countRun(QStringView text, bool countWhitespaces, bool countNewlines,
                           bool charsAsWords);
    static bool isLineBreak(char16_t u);
    // "<words>:<characters>".
    static QString counterText(const Counts &counts);
};
