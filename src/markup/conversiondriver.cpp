#include "markup/conversiondriver.h"

#include "markup/attributetext.h"
#include "markup/bbcode/bbcodeconverter.h"
#include "markup/conversionbudget.h"
#include "markup/criticmarkupstyles.h"
#include "markup/markdown/markdownconverter.h"
#include "markup/platformpolicy.h"
#include "markup/textile/textileconverter.h"
#include "markup/wikitext/wikitextconverter.h"
#include "markup/zephyl/zephylconverter.h"
#include "platform/bundle.h"
#include "platform/filemanager.h"
#include "platform/log.h"
#include "platform/userdefaults.h"
#include "platform/ziparchive.h"
#include "shared/appsupportfilepaths.h"
#include "shared/linefeeds.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>

#include <atomic>
#include <new>
#include <utility>

namespace {

const QString multimarkdownId = QStringLiteral("multimarkdown");

// One minute covers any note a real converter handles; a process still running
// then has hung, and the preview must not wait for it for good.
std::atomic<qint64> timeLimitMilliseconds{60 * 1000};

// A note a person writes converts in well under a second, one of several MB in a
// second or two; a note made to be slow (millions of table cells on one line) can
// take minutes. Ten seconds stops only the latter, and keeps the preview, an export
// or a copy from waiting long for it.
std::atomic<qint64> builtinLimitMilliseconds{10 * 1000};

// The cancellation of the conversions running on this thread (see CancellationScope).
thread_local std::shared_ptr<const std::atomic<bool>> currentCancellation;

QMutex runnerMutex;
ConversionDriver::Runner &testRunner()
{
    static ConversionDriver::Runner runner;
    return runner;
}

// The PHP script of each language that has one, by resource name.
QString scriptResourceName(const QString &markLanguage)
{
    static const QStringList withScript = {
        QStringLiteral("markdown"), QStringLiteral("textile"),      QStringLiteral("wikitext"),
        QStringLiteral("bbcode"),   QStringLiteral("html"),         QStringLiteral("zephyl"),
        QStringLiteral("tallyon"),  QStringLiteral("markdownextra")};
    if (!withScript.contains(markLanguage))
        return QString();
    return markLanguage + QStringLiteral("Transform");
}

QString replacedAll(QString text, const QString &before, const QString &after)
{
    return text.replace(before, after, Qt::CaseInsensitive);
}

// A style setting is CSS text meant for a style attribute; escaped, a quote in it
// can only end up as part of the CSS, never close the attribute and start markup.
QString escapedForAttribute(const QString &value)
{
    return AttributeText::escaped(value);
}

} // namespace

QString ConversionDriver::transformString(const QString &text, const QString &markupLang,
                                          bool doCriticMarkup)
{
    ConversionDriver task;
    task.setMarkuplanguage(markupLang);
    return task.performMarkupTaskOnString(text, doCriticMarkup);
}

QString ConversionDriver::transformString(const QString &text, const QString &markupLang,
                                          bool doCriticMarkup, QString *failure)
{
    ConversionDriver task;
    task.setMarkuplanguage(markupLang);
    QString result = task.performMarkupTaskOnString(text, doCriticMarkup);
    *failure = task.failure();
    return result;
}

QString ConversionDriver::transformString(const QString &text, const QString &markupLang,
                                          bool doCriticMarkup, bool draggableImages)
{
    QString result = transformString(text, markupLang, doCriticMarkup);
    if (!draggableImages)
        result.replace(QStringLiteral("<img"), QStringLiteral("<img draggable=\"false\""),
                       Qt::CaseSensitive);
    return result;
}

QStringList ConversionDriver::markupLanguageIdentifiers()
{
    return {QStringLiteral("markdown"),      QStringLiteral("textile"),
            QStringLiteral("wikitext"),      QStringLiteral("bbcode"),
            QStringLiteral("zephyl"),        QStringLiteral("html"),
            QStringLiteral("multimarkdown"), QStringLiteral("markdownextra")};
}

QString ConversionDriver::noValidLanguageText()
{
    return QStringLiteral("Unexspected Error: no valid markup language found");
}

QString ConversionDriver::noteForConverter(const QString &text)
{
    return LineFeeds::normalised(text);
}

QString ConversionDriver::builtinConversion(const QString &note, const QString &markLanguage,
                                            QString *failure)
{
    const QString text = noteForConverter(note);
    // A note can ask a converter for more memory than there is (a table of millions
    // of cells on one line) or for a time no one waits (a deep staircase of
    // quotes): that conversion fails on its own, and the program that asked for it
    // goes on.
    QString answer;
    try {
        const ConversionBudget::Scope budget(builtinTimeLimit());
        answer = convertBuiltin(text, markLanguage);
        if (failure)
            failure->clear();
        return answer;
    } catch (const std::bad_alloc &) {
        answer = failedConversionText();
        Log::message(QStringLiteral("The %1 converter ran out of memory on a note of %2 characters")
                         .arg(markLanguage)
                         .arg(text.size()));
    } catch (const ConversionBudget::Exceeded &) {
        answer = timedOutConversionText();
        Log::message(
            QStringLiteral("The %1 converter was stopped after %2 ms on a note of %3 characters")
                .arg(markLanguage)
                .arg(builtinTimeLimit().count())
                .arg(text.size()));
    }
    if (failure)
        *failure = answer;
    return answer;
}

QString ConversionDriver::failedConversionText()
{
    return QStringLiteral("Conversion failed: the note needs more memory than there is");
}

QString ConversionDriver::timedOutConversionText()
{
    return QStringLiteral("Conversion failed: the note takes too long to convert");
}

std::chrono::milliseconds ConversionDriver::builtinTimeLimit()
{
    return std::chrono::milliseconds(builtinLimitMilliseconds.load());
}

void ConversionDriver::setBuiltinTimeLimitForTesting(std::chrono::milliseconds limit)
{
    builtinLimitMilliseconds.store(std::max<qint64>(0, limit.count()));
}

QString ConversionDriver::convertBuiltin(const QString &text, const QString &markLanguage)
{
    // Each converter works on its own copy of the text and is used once.
    if (markLanguage == QLatin1String("markdown")) {
        MarkdownConverter converter(text);
        return converter.transform();
    }
    if (markLanguage == QLatin1String("markdownextra")) {
        MarkdownConverter converter(text);
        converter.setFlavour(MarkdownFlavour::markdownExtra());
        return converter.transform();
    }
    if (markLanguage == QLatin1String("multimarkdown")) {
        MarkdownConverter converter(text);
        converter.setFlavour(MarkdownFlavour::multiMarkdown());
        return converter.transform();
    }
    if (markLanguage == QLatin1String("textile")) {
        TextileConverter converter(text);
        return converter.transform();
    }
    // Zephyl and Wikitext write their in-page links in the script form.
    if (markLanguage == QLatin1String("zephyl")) {
        ZephylConverter converter(text, true);
        return converter.transform();
    }
    if (markLanguage == QLatin1String("wikitext")) {
        WikitextConverter converter(text, QStringLiteral("en"), true);
        return converter.transform();
    }
    if (markLanguage == QLatin1String("bbcode")) {
        BBCodeConverter converter(text);
        return converter.transform();
    }
    if (markLanguage == QLatin1String("html"))
        return text;
    return noValidLanguageText();
}

std::chrono::milliseconds ConversionDriver::externalTimeLimit()
{
    return std::chrono::milliseconds(timeLimitMilliseconds.load());
}

void ConversionDriver::setExternalTimeLimitForTesting(std::chrono::milliseconds limit)
{
    timeLimitMilliseconds.store(std::max<qint64>(1, limit.count()));
}

ConversionDriver::CancellationScope::CancellationScope(
    std::shared_ptr<const std::atomic<bool>> cancel)
    : previous_(std::exchange(currentCancellation, std::move(cancel)))
{
}

ConversionDriver::CancellationScope::~CancellationScope()
{
    currentCancellation = std::move(previous_);
}

void ConversionDriver::setRunnerForTesting(Runner runner)
{
    QMutexLocker lock(&runnerMutex);
    testRunner() = std::move(runner);
}

ConversionDriver::ConversionDriver()
{
    UserDefaults &defaults = UserDefaults::standard();
    phpLaunchPath_ = QStringLiteral("/usr/bin/php");
    phpScriptPath_ = QString(QLatin1String(""));
    markLanguage_ = QString(QLatin1String(""));
    // A value that is not a string is no path either; only a stored "" means none.
    mmdFilePath_ = defaults.optionalString(QLatin1String(mmdExecutablePathKey));
    useBuiltin_ = defaults.boolForKey(QLatin1String(useBuiltinKey));
    mmdUseExe_ = false;
}

QString ConversionDriver::mmdFolderPath()
{
    return QStringLiteral("%1/MarkupLanguages/mmd/").arg(AppSupportFilePaths::appSupportFilePath());
}

QString ConversionDriver::mmdScriptPath()
{
    return QStringLiteral("%1/MarkupLanguages/mmd/MultiMarkdown.pl")
        .arg(AppSupportFilePaths::appSupportFilePath());
}

void ConversionDriver::setMarkuplanguage(const QString &language)
{
    UserDefaults &defaults = UserDefaults::standard();
    markLanguage_ = language.toLower().trimmed();

    // Only a stored "" means "no executable"; a key never written still sends
    // MultiMarkdown to an external engine.
    mmdUseExe_ = markLanguage_ == multimarkdownId && mmdFilePath_ != QLatin1String("");

    if (useBuiltin_ && !mmdUseExe_)
        return;

    if (defaults.boolForKey(QLatin1String(useCustomPhpKey))) {
        phpLaunchPath_ = defaults.optionalString(QLatin1String(customPhpPathKey));
    } else if (!PlatformPolicy::isAtLeastVersion13()) {
        phpLaunchPath_ = QStringLiteral("/usr/bin/php");
    } else if (!mmdUseExe_) {
        useBuiltin_ = true;
    }

    if (markLanguage_ == multimarkdownId) {
        phpScriptPath_ = QStringLiteral("mmd.pl");
    } else if (const QString resource = scriptResourceName(markLanguage_); !resource.isEmpty()) {
        const QString path = Bundle::pathForResource(resource, QStringLiteral("php"));
        phpScriptPath_ = path.isNull() ? std::nullopt : std::optional<QString>(path);
    } else {
        Log::message(
            QStringLiteral("ERROR: provided markuplang %1 doesn't exist or is not supported!")
                .arg(language));
    }

    if (markLanguage_ != multimarkdownId)
        return;
    if (mmdFilePath_) {
        const QFileInfo executable(*mmdFilePath_);
        if (executable.isFile() && executable.isExecutable()) {
            phpLaunchPath_ = mmdFilePath_;
            return;
        }
    }
    phpScriptPath_ = mmdScriptPath();
    phpLaunchPath_ = QStringLiteral("/usr/bin/perl");
    if (FileManager::fileExists(*phpScriptPath_))
        return;
    unpackMultiMarkdownScript();
}

void ConversionDriver::unpackMultiMarkdownScript()
{
    // Failures are not reported: a missing script shows as Perl's empty output. They
    // are logged, so that the log says why.
    const QString folder = mmdFolderPath();
    QString error;
    if (!FileManager::createDirectory(folder, &error))
        Log::message(QStringLiteral("Cannot create the MultiMarkdown folder: %1").arg(error));
    const QString archive = QStringLiteral("%1mmd.zip").arg(folder);
    const QString bundled = Bundle::pathForResource(QStringLiteral("mmd"), QStringLiteral("zip"));
    if (bundled.isNull()) {
        Log::message(QStringLiteral("The bundle holds no mmd.zip"));
        return;
    }
    // A copy left by an earlier, interrupted unpacking would block the fresh one.
    if (FileManager::fileExists(archive))
        FileManager::removeItem(archive);
    if (!FileManager::copyItem(bundled, archive, &error))
        Log::message(QStringLiteral("Cannot copy mmd.zip: %1").arg(error));
    // Unpacked in-process: nothing prompts, and no entry can land outside the folder.
    if (!ZipArchive::extract(archive, folder, &error))
        Log::message(QStringLiteral("Cannot unpack mmd.zip: %1").arg(error));
}

QString ConversionDriver::performMarkupTaskOnString(const QString &text, bool doCritics)
{
    return performMarkupTaskOnString(text, QString(QLatin1String("")), doCritics);
}

QString ConversionDriver::performMarkupTaskOnString(const QString &text,
                                                    const QString &textBundlePath, bool doCritics)
{
    const QString note = noteForConverter(text);
    QString working = doCritics ? saveCriticMarkupBeforeConversion(note) : note;
    QString converted = markupConversionOnString(working, textBundlePath, doCritics);
    if (doCritics && failure_.isEmpty())
        converted = convertAdditionalCriticsInText(converted);
    return converted;
}

QString ConversionDriver::markupConversionOnString(const QString &text,
                                                   const QString &textBundlePath, bool)
{
    failure_.clear();
    if (usesExternalEngine())
        return runExternal(text, textBundlePath);
    return builtinConversion(text, markLanguage_, &failure_);
}

QStringList ConversionDriver::externalArguments(const QString &textBundlePath) const
{
    QStringList arguments;
    // Interpreters get their script; the MultiMarkdown executable is the converter.
    if (!phpLaunchPath_ || phpLaunchPath_ != mmdFilePath_)
        arguments << phpScriptPath_.value_or(QString());
    if (markLanguage_ == QLatin1String("zephyl") && !textBundlePath.isEmpty())
        arguments << textBundlePath;
    return arguments;
}

QString ConversionDriver::runExternal(const QString &text, const QString &textBundlePath) const
{
    ProcessRequest request;
    request.program = phpLaunchPath_.value_or(QString());
    request.arguments = externalArguments(textBundlePath);
    request.standardInput = text.toUtf8();
    request.timeLimit = externalTimeLimit();
    request.cancel = currentCancellation;

    ProcessResult result;
    if (request.program.isEmpty()) {
        result.errorString = QStringLiteral("no program to launch");
    } else {
        Runner runner;
        {
            QMutexLocker lock(&runnerMutex);
            runner = testRunner();
        }
        result = runner ? runner(request) : ProcessRunner::run(request);
    }
    // The fragment is whatever the engine wrote, also when it failed; the log says
    // why a preview came out empty or cut short.
    if (!result.ok()) {
        QString status;
        // A run no longer wanted may have been called off before it started.
        if (result.cancelled)
            status = QStringLiteral("it was stopped, its output no longer wanted");
        else if (!result.started)
            status = QStringLiteral("it could not be started");
        else if (result.timedOut)
            status = QStringLiteral("it was killed after %1 ms").arg(request.timeLimit.count());
        else if (result.crashed)
            status = QStringLiteral("it crashed");
        else
            status = QStringLiteral("exit status %1").arg(result.exitCode);
        Log::message(QStringLiteral("Conversion of %1 with %2 failed: %3 (%4)")
                         .arg(markLanguage_, request.program, status, result.errorString));
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString output = decoder.decode(result.standardOutput);
    if (decoder.hasError())
        Log::message(QStringLiteral("Conversion of %1 with %2 wrote text that is not UTF-8")
                         .arg(markLanguage_, request.program));
    return output;
}

QString ConversionDriver::saveCriticMarkupBeforeConversion(const QString &text)
{
    static const std::pair<QString, QString> steps[] = {
        {QStringLiteral("{--"), QStringLiteral("{$$")},
        {QStringLiteral("--}"), QStringLiteral("%%}")},
        {QStringLiteral("{~~"), QStringLiteral("{$$")},
        {QStringLiteral("~~}"), QStringLiteral("%%}")},
        {QStringLiteral("~>"), QStringLiteral("\u2794")},
        {QStringLiteral("{++"), QStringLiteral("{%%")},
        {QStringLiteral("++}"), QStringLiteral("%%}")},
        {QStringLiteral("{=="), QStringLiteral("{;;")},
        {QStringLiteral("==}"), QStringLiteral("%%}")},
        {QStringLiteral("<<}"), QStringLiteral("%%}")},
    };
    QString working = text;
    for (const auto &[before, after] : steps)
        working = replacedAll(working, before, after);
    return working;
}

QString ConversionDriver::convertAdditionalCriticsInText(const QString &text)
{
    const auto openingTag = [](const char *key) {
        return QStringLiteral("<span style='%1'>")
            .arg(escapedForAttribute(CriticMarkupStyles::style(QLatin1String(key))));
    };
    const QString highlight = openingTag(CriticMarkupStyles::highlightStyleKey);
    const QString add = openingTag(CriticMarkupStyles::addStyleKey);
    const QString comment = openingTag(CriticMarkupStyles::commentStyleKey);
    const QString remove = openingTag(CriticMarkupStyles::removeStyleKey);
    const QString middle = QStringLiteral("</span> \u2794 <span style='%1'>")
                               .arg(escapedForAttribute(CriticMarkupStyles::style(
                                   QLatin1String(CriticMarkupStyles::addStyleKey))));
    const QString close = QStringLiteral("</span>");
    const QString token = QStringLiteral("%%}");

    QString working = text;
    working = replacedAll(working, QStringLiteral("{;;"), highlight);
    working = replacedAll(working, token, close);
    working = replacedAll(working, QStringLiteral("{%%"), add);
    working = replacedAll(working, token, close);
    working = replacedAll(working, QStringLiteral("{>>"), comment);
    working = replacedAll(working, QStringLiteral("{&gt;&gt;"), comment);
    working = replacedAll(working, token, close);
    working = replacedAll(working, QStringLiteral("\u2794"), middle);
    working = replacedAll(working, QStringLiteral("{$$"), remove);
    working = replacedAll(working, token, close);
    return working;
}
