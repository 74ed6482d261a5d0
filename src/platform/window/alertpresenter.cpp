#include "platform/window/alertpresenter.h"

#include "platform/bundle.h"
#include "platform/log.h"
#include "platform/stringstable.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Installed presenters, the current one last. Alerts are shown on the main thread
// only, so this needs no lock.
QList<AlertPresenter *> &installed()
{
    static QList<AlertPresenter *> presenters;
    return presenters;
}

QMessageBox::Icon iconForStyle(AlertStyle style)
{
    switch (style) {
    case AlertStyle::Informational:
        return QMessageBox::Information;
    case AlertStyle::Critical:
        return QMessageBox::Critical;
    case AlertStyle::Warning:
        break;
    }
    return QMessageBox::Warning;
}

} // namespace

QStringList AlertRequest::effectiveButtonTitles() const
{
    if (!buttonTitles.isEmpty())
        return buttonTitles;
    return {StringsTable::text(QStringLiteral("AlertPresenter"), QStringLiteral("OK"))};
}

AlertPresenter::~AlertPresenter() = default;

AlertPresenter &AlertPresenter::current()
{
    if (!installed().isEmpty())
        return *installed().constLast();
    static QtAlertPresenter qtPresenter;
    return qtPresenter;
}

// The platform's alerts have no cancel code, but a Qt dialog can always be closed
// by Escape or the window manager. Closing an alert with one button answers that
// button; with several it answers the last one, which callers title as the way out
// ("Cancel", "Don't save"): never the first, which is the action they asked about.
int AlertPresenter::responseForClosedWindow(const AlertRequest &request)
{
    return AlertFirstButtonReturn + int(request.effectiveButtonTitles().size()) - 1;
}

void AlertPresenter::install(AlertPresenter *presenter)
{
    installed().append(presenter);
}

void AlertPresenter::uninstall(AlertPresenter *presenter)
{
    installed().removeAll(presenter);
}

int QtAlertPresenter::runModal(const AlertRequest &request)
{
    // A command-line tool or headless test without a widget application cannot show
    // a window; answering as if closed beats aborting in QWidget's constructor.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        Log::message(QStringLiteral("Alert not shown (no window system): %1 %2")
                         .arg(request.messageText, request.informativeText));
        return responseForClosedWindow(request);
    }
    QMessageBox box(request.parent.data());
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(Bundle::name());
    box.setIcon(iconForStyle(request.style));
    // Callers' texts may hold file names or note text: never render them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(request.messageText);
    box.setInformativeText(request.informativeText);
    if (auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);

    // One role for all buttons: the button box then keeps them in the order given
    // instead of sorting them by role the way the desktop style would.
    const QStringList titles = request.effectiveButtonTitles();
    QList<QPushButton *> buttons;
    for (const QString &title : titles)
        buttons.append(box.addButton(title, QMessageBox::ActionRole));
    box.setDefaultButton(buttons.constFirst());
    box.setEscapeButton(buttons.constLast());

    box.exec();
    const qsizetype index = buttons.indexOf(qobject_cast<QPushButton *>(box.clickedButton()));
    if (index < 0)
        return responseForClosedWindow(request);
    return AlertFirstButtonReturn + int(index);
}

ScriptedAlertPresenter::ScriptedAlertPresenter()
{
    install(this);
}

ScriptedAlertPresenter::~ScriptedAlertPresenter()
{
    uninstall(this);
}

void ScriptedAlertPresenter::queueResponse(int response)
{
    queue_.push_back(response);
}

void ScriptedAlertPresenter::queueWindowClosed()
{
    queue_.push_back(std::nullopt);
}

int ScriptedAlertPresenter::runModal(const AlertRequest &request)
{
    requests_.append(request);
    if (queue_.empty())
        return AlertFirstButtonReturn;
    const std::optional<int> next = queue_.front();
    queue_.pop_front();
    return next ? *next : responseForClosedWindow(request);
}
