#pragma once

#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <chrono>

// Turns one note file into one document: an HTML page, a document made by pandoc
// (plain text, RTF, OpenDocument, and RTF stand-ins for Word and RTFD), a PDF laid out
// in-process, a Textbundle package or a TextPack archive.
//
// The new document is made in a private folder beside the destination and renamed
// into place only when it is complete, so that a failed conversion leaves whatever was
// at the destination as it was. A destination that is the note itself, lies inside its
// package or attachment folder, or holds the note is refused: replacing it would
// destroy the text being converted.
//
// Thread rules: every member runs on any thread, several exports at once (quick
// exports and batch exports run on workers). PDFs are laid out on
// PrintPlainText::pageLayout(), never on the shared printer; packages are made in
// work folders of their own; failures are logged, never shown in an alert.
class DocumentExporter
{
public:
    enum class Route {
        Html,       // the page written directly
        Converter,  // the page handed to pandoc
        RtfPackage, // an RTFD folder: pandoc's RTF beside the page's images
        Pdf,        // the page laid out and written as a PDF in-process
        Textbundle,
        Textpack,
    };

    // A document is made in a work folder beside its destination, named this prefix
    // and six letters or digits (see WorkFolder); one a killed export left behind
    // goes at the next export into that folder.
    static QString exportWorkFolderPrefix();
    // The name (a batch export numbers it on) under which what a destination held is
    // parked in the work folder while the new document takes its place.
    static QString parkedItemPrefix();

    // Without a style sheet.
    static bool quickExportForFile(const QString &file, const QString &withFormat,
                                   const QString &toDest, const QString &andMarkupLanguage);
    // True when the document is at `toDest`; false when the destination was refused or
    // the conversion failed (the reason is logged), with the destination untouched.
    static bool quickExportForFile(const QString &file, const QString &withFormat,
                                   const QString &toDest, const QString &andMarkupLanguage,
                                   const QString &andCSSStyle);

    // What counts as a note's attachments in every export: the regular files of one
    // name (at most largestAttachment bytes each) and the real folders in its
    // attachment folder `relativeFolder` ("<title>", or "<title>.textbundle/assets"
    // or a whole package), read beneath `notebookFolder` through no link, as the
    // preview reads them. They are copied to `copy` (which must not exist) and the
    // document is made from the copy alone: an attachment folder that is a link, or
    // becomes one meanwhile, gives nothing of what it leads to. `copy` is an empty
    // folder when there is nothing to copy; false when the folder is there but cannot
    // be copied so. What is left out is named in `skipped`.
    static bool copyAttachments(const QString &notebookFolder, const QString &relativeFolder,
                                const QString &copy, QStringList *skipped = nullptr);
    static constexpr qint64 largestAttachment = 256 * 1024 * 1024;

    // Which way a format (lower case, as the callers pass it) takes; unknown formats
    // go to pandoc as its target format.
    static Route routeForFormat(const QString &format);
    // Whether the format's page gets its script links rewritten (not so for PDFs).
    static bool rewritesInPageLinks(const QString &format);

    // The fragment, preceded by one style element when the style sheet text is not
    // blank after trimming.
    static QString pageForFragment(const QString &fragment, const QString &cssStyle);
    // The page as a file of its own: a whole document that says it is UTF-8, so that
    // a browser opening it from disk reads it right, titled with `title`.
    static QString standaloneDocument(const QString &title, const QString &page);
    // Script-driven in-page links ("javascript:;" with a hash-setting onclick) become
    // plain references to their anchor.
    static QString rewriteInPageLinks(const QString &page);
    // The page with every image whose source is a network address (any scheme but
    // file: and data:, or a protocol-relative "//") removed, so that no converter
    // fetches anything while it works.
    static QString withoutRemoteImages(const QString &page);
    // The local images a page refers to, resolved against `baseFolder`; only those
    // that exist as files.
    static QStringList localImagePaths(const QString &page, const QString &baseFolder);

    // pandoc works in two runs, so that we see every picture it would embed before it
    // does: the page is read into pandoc's document tree (JSON), the tree is limited
    // to the note's own attachments (ExportReferences), and the document is written
    // from the tree. These are the arguments of the two runs; `format` is the
    // lower-cased format string.
    static QStringList pandocTreeArguments(const QString &pagePath, const QString &treePath);
    static QStringList pandocArguments(const QString &format, const QString &treePath,
                                       const QString &outputPath);
    // The program pandoc is run as, and how long one run may take.
    static QString pandocProgram();
    static std::chrono::milliseconds converterTimeLimit();

    // The paper of the shared print settings with each margin halved.
    static QPageLayout pdfPageLayout(const QPageLayout &sharedLayout);
    // Lays the page out on `layout` and writes it as a PDF to `outputPath`; relative
    // images are looked up in `baseFolder`. Of the local files only those inside
    // `attachmentFolder` are loaded (none when it is empty), nothing is fetched from
    // the network.
    static bool writePdf(const QString &page, const QString &baseFolder, const QPageLayout &layout,
                         const QString &outputPath, const QString &attachmentFolder = QString());

    // Why a destination may not be written for a note: an empty text when it may.
    static QString refusalForDestination(const QString &source, const QString &destination);

    // The conversion itself (the class operations make an instance for it).
    bool exportFile(const QString &file, const QString &format, const QString &dest,
                    const QString &markupLanguage, const QString &cssStyle) const;

private:
    bool produce(const QString &file, const QString &format, const QString &output,
                 const QString &markupLanguage, const QString &cssStyle,
                 const QString &workFolder) const;
};
