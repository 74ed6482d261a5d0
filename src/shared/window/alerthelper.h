#pragma once

#include "platform/window/alertpresenter.h"

#include <QString>

// What every alert answers: 1000 for the first button (also the one button of an
// alert given no titles), 1001 for the second, 1002 for the third
// (AlertFirstButtonReturn and its siblings). Closing the alert's window without a
// button answers the last button, so the first choice is never taken by accident.
using AlertButtonReturn = int;

// Modal alerts with a title (the bold headline), a message (the text below it), a
// style (0 warning, 1 informational, 2 critical) and zero, two or three buttons in
// the order given, the first being the default. Zero buttons shows the one
// localized OK button. Shown through AlertPresenter::current(), so tests script
// the answers. Main thread only; the call returns when the user has answered.
class AlertHelper
{
public:
    static AlertButtonReturn runAlertWithStyle(int style, const QString &andTitle,
                                               const QString &andMessage);
    static AlertButtonReturn runAlertWithStyle(int style, const QString &andTitle,
                                               const QString &andMessage,
                                               const QString &firstButtonTitle,
                                               const QString &secondButtonTitle);
    static AlertButtonReturn runAlertWithStyle(int style, const QString &andTitle,
                                               const QString &andMessage,
                                               const QString &firstButtonTitle,
                                               const QString &secondButtonTitle,
                                               const QString &thirdButtonTitle);

    static AlertButtonReturn warningWithTitle(const QString &title, const QString &andMessage);
    static AlertButtonReturn warningWithTitle(const QString &title, const QString &andMessage,
                                              const QString &firstButtonTitle,
                                              const QString &secondButtonTitle);
    static AlertButtonReturn warningWithTitle(const QString &title, const QString &andMessage,
                                              const QString &firstButtonTitle,
                                              const QString &secondButtonTitle,
                                              const QString &thirdButtonTitle);

    static AlertButtonReturn informalWithTitle(const QString &title, const QString &andMessage);
    static AlertButtonReturn informalWithTitle(const QString &title, const QString &andMessage,
                                               const QString &firstButtonTitle,
                                               const QString &secondButtonTitle);
    static AlertButtonReturn informalWithTitle(const QString &title, const QString &andMessage,
                                               const QString &firstButtonTitle,
                                               const QString &secondButtonTitle,
                                               const QString &thirdButtonTitle);

    static AlertButtonReturn criticalWithTitle(const QString &title, const QString &andMessage);
    static AlertButtonReturn criticalWithTitle(const QString &title, const QString &andMessage,
                                               const QString &firstButtonTitle,
                                               const QString &secondButtonTitle);
    static AlertButtonReturn criticalWithTitle(const QString &title, const QString &andMessage,
                                               const QString &firstButtonTitle,
                                               const QString &secondButtonTitle,
                                               const QString &thirdButtonTitle);

private:
    static AlertButtonReturn run(int style, const QString &title, const QString &message,
                                 const QStringList &buttonTitles);
};
