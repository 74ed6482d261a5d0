/*
 * Funnels every public alert call into run(). The warning, informal and critical families fix the
 * style and forward to the matching runAlertWithStyle overload, which packs zero, two or three
 * button titles into a list. run() converts the integer style to an AlertStyle, builds the
 * AlertRequest and either shows it modally through the current presenter or, when the GUI-thread
 * check fails, answers without showing anything.
 */
#include "shared/window/alerthelper.h"

#include "platform/guithread.h"

namespace {
// The integer styles of the public API; styleFor maps them onto AlertStyle.
constexpr int warning = 0;
constexpr int informational = 1;
constexpr int critical = 2;

// Any number other than 1 or 2 gives Warning, so a style of 7 or -1 still shows a warning alert.
AlertStyle styleFor(int style)
{
    switch (style) {
    case informational:
        return AlertStyle::Informational;
    case critical:
        return AlertStyle::Critical;
    default:
        return AlertStyle::Warning;
    }
}
} // namespace

AlertButtonReturn AlertHelper::run(int style, const QString &title, const QString &message,
                                   const QStringList &buttonTitles)
{
    // The title becomes the bold messageText and the message the informativeText below it; button
    // order is kept, so the first title stays the default button.
    AlertRequest request;
    request.style = styleFor(style);
    request.messageText = title;
    request.informativeText = message;
    request.buttonTitles = buttonTitles;
    // When the thread check fails, no alert is shown: the presenter's answer for a closed window
    // is returned, as if the user had dismissed it without choosing.
    if (!GuiThread::check("An alert"))
        return AlertButtonReturn(AlertPresenter::responseForClosedWindow(request));
    // Blocks until the user answers and returns whatever the presenter's modal run reports.
    return AlertPresenter::current().runModal(request);
}

AlertButtonReturn AlertHelper::runAlertWithStyle(int style, const QString &andTitle,
                                                 const QString &andMessage)
{
    // An empty list rather than empty titles, so the presenter shows its single OK button.
    return run(style, andTitle, andMessage, {});
}

AlertButtonReturn AlertHelper::runAlertWithStyle(int style, const QString &andTitle,
                                                 const QString &andMessage,
                                                 const QString &firstButtonTitle,
                                                 const QString &secondButtonTitle)
{
    // Both titles are passed exactly as given, including empty ones.
    return run(style, andTitle, andMessage, {firstButtonTitle, secondButtonTitle});
}

AlertButtonReturn AlertHelper::runAlertWithStyle(int style, const QString &andTitle,
                                                 const QString &andMessage,
                                                 const QString &firstButtonTitle,
                                                 const QString &secondButtonTitle,
                                                 const QString &thirdButtonTitle)
{
    // Three titles in order; the first is the default, the third the one a closed window answers.
    return run(style, andTitle, andMessage,
               {firstButtonTitle, secondButtonTitle, thirdButtonTitle});
}

// Style 0; the two- and three-button forms below forward in the same way.
AlertButtonReturn AlertHelper::warningWithTitle(const QString &title, const QString &andMessage)
{
    return runAlertWithStyle(warning, title, andMessage);
}

AlertButtonReturn AlertHelper::warningWithTitle(const QString &title, const QString &andMessage,
                                                const QString &firstButtonTitle,
                                                const QString &secondButtonTitle)
{
    return runAlertWithStyle(warning, title, andMessage, firstButtonTitle, secondButtonTitle);
}

AlertButtonReturn AlertHelper::warningWithTitle(const QString &title, const QString &andMessage,
                                                const QString &firstButtonTitle,
                                                const QString &secondButtonTitle,
                                                const QString &thirdButtonTitle)
{
    return runAlertWithStyle(warning, title, andMessage, firstButtonTitle, secondButtonTitle,
                             thirdButtonTitle);
}

// Style 1, AlertStyle::Informational; otherwise identical to the warning family.
AlertButtonReturn AlertHelper::informalWithTitle(const QString &title, const QString &andMessage)
{
    return runAlertWithStyle(informational, title, andMessage);
}

AlertButtonReturn AlertHelper::informalWithTitle(const QString &title, const QString &andMessage,
                                                 const QString &firstButtonTitle,
                                                 const QString &secondButtonTitle)
{
    return runAlertWithStyle(informational, title, andMessage, firstButtonTitle, secondButtonTitle);
}

AlertButtonReturn AlertHelper::informalWithTitle(const QString &title, const QString &andMessage,
                                                 const QString &firstButtonTitle,
                                                 const QString &secondButtonTitle,
                                                 const QString &thirdButtonTitle)
{
    return runAlertWithStyle(informational, title, andMessage, firstButtonTitle, secondButtonTitle,
                             thirdButtonTitle);
}

// Style 2, AlertStyle::Critical; otherwise identical to the warning family.
AlertButtonReturn AlertHelper::criticalWithTitle(const QString &title, const QString &andMessage)
{
    return runAlertWithStyle(critical, title, andMessage);
}

AlertButtonReturn AlertHelper::criticalWithTitle(const QString &title, const QString &andMessage,
                                                 const QString &firstButtonTitle,
                                                 const QString &secondButtonTitle)
{
    return runAlertWithStyle(critical, title, andMessage, firstButtonTitle, secondButtonTitle);
}

AlertButtonReturn AlertHelper::criticalWithTitle(const QString &title, const QString &andMessage,
                                                 const QString &firstButtonTitle,
                                                 const QString &secondButtonTitle,
                                                 const QString &thirdButtonTitle)
{
    return runAlertWithStyle(critical, title, andMessage, firstButtonTitle, secondButtonTitle,
                             thirdButtonTitle);
}
