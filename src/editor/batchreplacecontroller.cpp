#include "editor/batchreplacecontroller.h"

#include "editor/batchreplacerulechanges.h"
#include "editor/deletionsheld.h"
#include "editor/editorsettingkeys.h"
#include "editor/noteeditor.h"
#include "platform/userdefaults.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>

namespace {
constexpr int refreshWhileEditGoesInMs = 20;
QMutex beforeRewriteMutex;
std::function<void()> beforeRewriteHook;
} // namespace

void BatchReplaceController::setBeforeRewriteForTesting(std::function<void()> hook)
{
    const QMutexLocker lock(&beforeRewriteMutex);
    beforeRewriteHook = std::move(hook);
}

BatchReplaceController::BatchReplaceController(QObject *parent)
    : BatchReplaceController(UserDefaults::standard(), parent)
{
}

BatchReplaceController::BatchReplaceController(UserDefaults &defaults, QObject *parent)
    : QObject(parent), defaults_(defaults)
{
    // Undo and redo run the replacement and this refresh in an order of their own;
    // searching once control is back in the event loop sees the text as it ends up.
    refresh_.setSingleShot(true);
    refresh_.setInterval(0);
    connect(&refresh_, &QTimer::timeout, this, [this] {
        // An Undo of a long Replace All goes in pieces, with this timer among the
        // events between them.
        if (text_ && text_->isEditGoingIn()) {
            refresh_.start(refreshWhileEditGoesInMs);
            return;
        }
        refresh_.setInterval(0);
        text_updated();
    });
}

BatchReplaceController::~BatchReplaceController()
{
    disconnect(&BatchReplaceRuleChanges::shared(), nullptr, this, nullptr);
}

void BatchReplaceController::setTextView(EditableText *text, EditorUndoManager *undoManager,
                                         Replace replace, Rewrite rewrite)
{
    text_ = text;
    undo_ = text ? undoManager : nullptr;
    replace_ = text ? std::move(replace) : Replace();
    rewrite_ = text ? std::move(rewrite) : Rewrite();
    ++textViews_;
    search_.cancel();
    results_.clear();
    Q_EMIT resultsChanged();
}

void BatchReplaceController::setUp()
{
    loadRulesFromDefaults();
    results_.clear();
    connect(&BatchReplaceRuleChanges::shared(), &BatchReplaceRuleChanges::storedByPreferences, this,
            [this] { updateDictionaryAndReload(); });
}

void BatchReplaceController::loadRulesFromDefaults()
{
    dictionary_ =
        defaults_.arrayForKey(QString::fromLatin1(EditorSettingKeys::FastBatchReplaceDictionary));
}

void BatchReplaceController::updateDictionaryAndReload()
{
    loadRulesFromDefaults();
    findMatches();
}

void BatchReplaceController::findMatches()
{
    const QString text = text_ ? text_->string() : QString();
    const QList<BatchReplaceRule> rules = BatchReplaceRule::fromList(dictionary_);
    if (text.size() < backgroundSearchLength_) {
        search_.cancel();
        results_ = text_ ? BatchReplaceEngine::findMatches(text, rules, listedHitsLimit)
                         : QList<BatchReplaceMatch>();
        Q_EMIT resultsChanged();
        return;
    }
    // A common word in a long note has tens of thousands of hits. Until the list
    // comes back the rows shown are those of the last search: a replacement checks
    // its hit against the text as it is then.
    search_.run(
        [text, rules](const BackgroundWork::CancelFlag &) {
            return BatchReplaceEngine::findMatches(text, rules, listedHitsLimit);
        },
        [this](const QList<BatchReplaceMatch> &found) {
            results_ = found;
            Q_EMIT resultsChanged();
        });
}

void BatchReplaceController::registerRefresh()
{
    // Every undo and redo of the step registers it again, so the step keeps its
    // name and its new search however often it is undone and redone.
    // The editor may outlive the panel, or be swapped for another; its stack then keeps
    // a step that does nothing.
    undo_->registerUndo([self = QPointer<BatchReplaceController>(this), undo = undo_] {
        if (!self || self->undo_ != undo)
            return;
        self->registerRefresh();
        if (!self->undo_->isUndoing())
            self->undo_->setActionName(QString::fromLatin1(undoActionName));
        self->refresh_.start();
    });
}

void BatchReplaceController::changeAsOneStep(
    const std::function<std::function<void()>()> &registerChange)
{
    // The refresh on both sides of the change: undo and redo run a step's actions in
    // opposite orders, and the last to run must be one that names the step, since
    // the editor's replacement names its redo by its own rule.
    undo_->beginUndoGrouping();
    registerRefresh();
    const std::function<void()> edit = registerChange();
    registerRefresh();
    undo_->setActionName(QString::fromLatin1(undoActionName));
    undo_->endUndoGrouping();
    if (edit)
        edit();
    text_updated();
}

void BatchReplaceController::replaceRange(EditRange range, const QString &withString)
{
    changeAsOneStep([&] {
        replace_(range, withString);
        return std::function<void()>();
    });
}

bool BatchReplaceController::rewriteOfAllHits(const QList<BatchReplaceRule> &rules,
                                              TextRewrite *rewrite)
{
    const quint64 textView = textViews_;
    const QPointer<BatchReplaceController> alive(this);
    for (;;) {
        const QString text = text_->string();
        if (text.size() < backgroundSearchLength_) {
            *rewrite = BatchReplaceEngine::rewriteAll(text, rules);
            return true;
        }
        // Tens of thousands of hits in a long note: found on the pool while the
        // window draws. The user's input waits, as it does while the edit goes in
        // after this: keys typed meanwhile come after the replacement.
        bool done = false;
        rewrites_.run(
            [text, rules](const BackgroundWork::CancelFlag &cancelled) {
                std::function<void()> hook;
                {
                    const QMutexLocker lock(&beforeRewriteMutex);
                    hook = beforeRewriteHook;
                }
                if (hook)
                    hook();
                return BatchReplaceEngine::rewriteAll(text, rules, cancelled.get());
            },
            [&done, rewrite](const TextRewrite &made) {
                *rewrite = made;
                done = true;
            });
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                            QEventLoop::WaitForMoreEvents);
            if (!alive)
                return false;
            if (textViews_ != textView || !text_) {
                rewrites_.cancel();
                return false;
            }
        }
        // A timer changed the text meanwhile (the file read again): the hits are
        // found again in the text as it is now. Unchanged, it is the same string.
        const QString now = text_->string();
        if (now.constData() == text.constData() || now == text)
            return true;
    }
}

bool BatchReplaceController::replaceAll()
{
    if (!text_ || !mayChange())
        return false;
    // The window's events run while the replacements are found and while they go in:
    // the panel, or the window it is in, closed meanwhile goes once this returns.
    const DeletionsHeld deletionsHeld(this);
    TextRewrite rewrite;
    if (!rewriteOfAllHits(BatchReplaceRule::fromList(dictionary_), &rewrite))
        return false;
    if (rewrite.isEmpty()) {
        findMatches();
        return false;
    }
    // Locked while the hits were found?
    if (!mayChange())
        return false;
    // The whole text as one step: undo gives back the text as it was.
    changeAsOneStep([&] { return rewrite_(rewrite); });
    return true;
}

bool BatchReplaceController::replaceSingle(qsizetype row)
{
    if (!text_ || row < 0 || row >= results_.size()) {
        findMatches();
        return false;
    }
    if (!mayChange())
        return false;
    const BatchReplaceMatch match = results_.at(row);
    const std::optional<QString> replacement =
        BatchReplaceEngine::replacementFor(text_->string(), match);
    if (!replacement) {
        // Typed over since the last search: show where the hits are now instead.
        findMatches();
        return false;
    }
    replaceRange({match.location, match.length}, *replacement);
    return true;
}

bool BatchReplaceController::showHit(qsizetype row)
{
    if (!text_ || row < 0 || row >= results_.size())
        return false;
    const BatchReplaceMatch &match = results_.at(row);
    const qsizetype size = text_->string().size();
    const qsizetype location = qBound(qsizetype(0), match.location, size);
    text_->setSelectedRange({location, qBound(qsizetype(0), match.length, size - location)});
    return true;
}

void BatchReplaceController::action_AddItem(const QString &search, const QString &replace)
{
    dictionary_.append(BatchReplaceRule{search, replace}.toVariant());
    defaults_.setObject(dictionary_,
                        QString::fromLatin1(EditorSettingKeys::FastBatchReplaceDictionary));
    findMatches();
    BatchReplaceRuleChanges::shared().announceFromPanel();
}

void BatchReplaceController::text_updated()
{
    Q_EMIT textChangedShouldBeSaved();
    findMatches();
}
