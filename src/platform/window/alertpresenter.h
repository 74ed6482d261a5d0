#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <optional>

// The platform's alert styles; the numbers are what callers pass around.
enum class AlertStyle : int {
    Warning = 0,
    Informational = 1,
    Critical = 2,
};

// The platform's modal-response codes of an alert's buttons, in button order.
enum AlertResponse : int {
    AlertFirstButtonReturn = 1000,
    AlertSecondButtonReturn = 1001,
    AlertThirdButtonReturn = 1002,
};

struct AlertRequest
{
    AlertStyle style = AlertStyle::Warning;
    // The bold headline.
    QString messageText;
    // The smaller text below the headline.
    QString informativeText;
    // In the order shown; the first is the default button. None: one "OK" button.
    QStringList buttonTitles;
    // The window the alert belongs to; none: centred on the screen.
    QPointer<QWidget> parent;

    // The titles actually shown: the given ones, or the localized "OK" alone.
    QStringList effectiveButtonTitles() const;
};

// Shows modal alerts. Everything in the program that alerts the user goes through
// current(), so that tests can put a ScriptedAlertPresenter in its place.
class AlertPresenter
{
public:
    virtual ~AlertPresenter();

    // Shows the alert, waits for the user and answers the pressed button's code
    // (AlertFirstButtonReturn + its index).
    virtual int runModal(const AlertRequest &request) = 0;

    // The presenter in use: the one installed last that still lives, else the Qt one.
    static AlertPresenter &current();

    // What an alert answers when the user closes its window (Escape or the window's
    // close button) instead of pressing a button.
    static int responseForClosedWindow(const AlertRequest &request);

protected:
    AlertPresenter() = default;
    // Makes `presenter` current until it is uninstalled; then the one installed
    // before it (still living) is current again, whatever order they end in.
    static void install(AlertPresenter *presenter);
    static void uninstall(AlertPresenter *presenter);
};

// The real thing: an application-modal QMessageBox.
class QtAlertPresenter : public AlertPresenter
{
public:
    int runModal(const AlertRequest &request) override;
};

// For tests: answers from a queue instead of asking anyone, and records every alert
// it was asked to show. It is the current presenter from its construction until
// its destruction, when the previous one comes back.
class ScriptedAlertPresenter : public AlertPresenter
{
public:
    ScriptedAlertPresenter();
    ~ScriptedAlertPresenter() override;
    ScriptedAlertPresenter(const ScriptedAlertPresenter &) = delete;
    ScriptedAlertPresenter &operator=(const ScriptedAlertPresenter &) = delete;

    // The next alert answers this code.
    void queueResponse(int response);
    // The next alert is closed by the user without pressing a button.
    void queueWindowClosed();

    // Every alert shown, in order.
    const QList<AlertRequest> &requests() const { return requests_; }
    // Answers still queued.
    qsizetype pendingResponses() const { return qsizetype(queue_.size()); }

    // With an empty queue the alert answers its first button.
    int runModal(const AlertRequest &request) override;

private:
    std::deque<std::optional<int>> queue_; // nullopt: window closed
    QList<AlertRequest> requests_;
};
