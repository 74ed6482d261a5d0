#pragma once

#include "platform/processrunner.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The one way into markup conversion: turns the text of one note, written in one
// markup language, into an HTML fragment. A driver chooses the engine for the
// language from the engine settings (afresh for every conversion), runs a built-in
// converter or an external processor, and wraps the conversion in the CriticMarkup
// passes when its caller asks for them. A driver is used for one conversion only.
//
// Thread rules: conversions run on any thread, several at once (the preview, copies
// and exports convert on workers); the engine settings are read afresh from the
// settings store, and nothing here touches a widget or shows an alert.
class ConversionDriver
{
public:
    // Engine settings and the MultiMarkdown executable, as the panes store them.
    static constexpr const char *useBuiltinKey = "QUENDRA_Use_IBuiltin_Markup_Transformation";
    static constexpr const char *useCustomPhpKey = "QUENDRA_Use_CustomPHP_Markup_Transformation";
    static constexpr const char *customPhpPathKey = "QUENDRA_CUSTO_PHP_URL";
    static constexpr const char *mmdExecutablePathKey = "MMD_EXE_PATH";

    static QString transformString(const QString &text, const QString &markupLang,
                                   bool doCriticMarkup);
    // With draggableImages false every "<img" of the result (exactly that text)
    // gets draggable="false", so that the preview's images cannot be dragged away.
    static QString transformString(const QString &text, const QString &markupLang,
                                   bool doCriticMarkup, bool draggableImages);
    // As the first, telling whether the conversion failed: then `failure` (never
    // null) gets the short message the result is, and is empty otherwise.
    static QString transformString(const QString &text, const QString &markupLang,
                                   bool doCriticMarkup, QString *failure);
    // The language identifiers in list order; a language's index is its position + 1.
    static QStringList markupLanguageIdentifiers();

    // The text every conversion works on, built-in or external, whichever way it was
    // asked for: the note with line feeds alone, as the editor holds it, so that a
    // note gives the same HTML whatever its line ends are on disk.
    static QString noteForConverter(const QString &text);
    // What the built-in engine makes of a text in a normalised language identifier:
    // the converter's fragment, the text itself for "html", or the error text for a
    // language without a converter. A conversion that runs out of memory or past
    // the time limit fails alone: the answer is then a short message, which
    // `failure` (if given) gets too; it is empty when the conversion succeeded.
    static QString builtinConversion(const QString &text, const QString &markLanguage,
                                     QString *failure = nullptr);
    // The built-in answer for a language without a converter.
    static QString noValidLanguageText();
    // The built-in answer when a conversion ran out of memory.
    static QString failedConversionText();
    // The built-in answer when a conversion ran past the time limit.
    static QString timedOutConversionText();

    // How long a built-in conversion may run before it fails.
    static std::chrono::milliseconds builtinTimeLimit();
    static void setBuiltinTimeLimitForTesting(std::chrono::milliseconds limit);

    // How long an external engine may run before it is killed (the conversion then
    // returns what it wrote so far).
    static std::chrono::milliseconds externalTimeLimit();
    static void setExternalTimeLimitForTesting(std::chrono::milliseconds limit);

    // While a scope lives, an external engine started for a conversion on its thread
    // is stopped as soon as `cancel` is set, from any thread (the conversion then
    // returns what the engine wrote so far): a caller that no longer wants the
    // result need not wait for a slow or hung engine.
    class CancellationScope
    {
    public:
        explicit CancellationScope(std::shared_ptr<const std::atomic<bool>> cancel);
        ~CancellationScope();
        CancellationScope(const CancellationScope &) = delete;
        CancellationScope &operator=(const CancellationScope &) = delete;

    private:
        std::shared_ptr<const std::atomic<bool>> previous_;
    };

    // For tests: runs external engines through `runner` instead of ProcessRunner
    // (an empty function restores it).
    using Runner = std::function<ProcessResult(const ProcessRequest &)>;
    static void setRunnerForTesting(Runner runner);

    // init: the defaults, with the built-in key and MMD_EXE_PATH read now.
    ConversionDriver();

    // Normalises the language and chooses engine, launch path and script; unpacks
    // the MultiMarkdown script when it is needed and missing.
    void setMarkuplanguage(const QString &language);
    QString performMarkupTaskOnString(const QString &text, bool doCritics);
    QString performMarkupTaskOnString(const QString &text, const QString &textBundlePath,
                                      bool doCritics);
    QString markupConversionOnString(const QString &text, const QString &textBundlePath,
                                     bool doCritics);
    // Why the last conversion failed; empty when it did not (an external engine's
    // failure gives its output as it is, see runExternal).
    QString failure() const { return failure_; }

    // The CriticMarkup pre-pass (delimiters to neutral tokens) and post-pass
    // (tokens to styled spans).
    static QString saveCriticMarkupBeforeConversion(const QString &text);
    static QString convertAdditionalCriticsInText(const QString &text);

    // True when the conversion goes to an external process.
    bool usesExternalEngine() const { return !useBuiltin_ || mmdUseExe_; }
    // The arguments the external process gets.
    QStringList externalArguments(const QString &textBundlePath = QString()) const;

    // The MultiMarkdown folder in the support folder (ending in "/") and its script.
    static QString mmdFolderPath();
    static QString mmdScriptPath();

    // For tests only: the script the PHP-based languages were given.
    std::optional<QString> phpScriptPath() const { return phpScriptPath_; }
    QString markLanguage() const { return markLanguage_; }

private:
    static QString convertBuiltin(const QString &text, const QString &markLanguage);
    QString runExternal(const QString &text, const QString &textBundlePath) const;
    static void unpackMultiMarkdownScript();

    bool mmdUseExe_ = false;
    bool useBuiltin_ = false;
    std::optional<QString> phpLaunchPath_;
    std::optional<QString> phpScriptPath_;
    QString markLanguage_;
    std::optional<QString> mmdFilePath_;
    QString failure_;
};
