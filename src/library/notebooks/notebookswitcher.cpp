/*
 * Runs a notebook switch asked for by the pop-up or the sidebar through one routine, switchTo. It
 * takes a function that picks the index and one that puts the asking control back when the switch
 * is refused. A switch saves the shown note and emits leavingNotebook, lets NotebookStore::select
 * make the notebook current, then emits notebookChanged and notebookSelected. setSidebarLayout's
 * item count decides which notebooks get their own sidebar button and which share the overflow
 * row.
 */
#include "library/notebooks/notebookswitcher.h"

#include "library/notebooks/notebookicon.h"
#include "library/notebooks/notebookstore.h"
#include "library/notebooks/shownnotesaver.h"
#include "platform/stringstable.h"
#include "shared/window/alerthelper.h"

#include <QComboBox>

namespace {
QString localized(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QLatin1String(key));
}
} // namespace

NotebookSwitcher::NotebookSwitcher(NotebookStore &notebooks, QComboBox *popup,
                                   NotebookSidebar *sideBar, ShownNoteSaver &note, QObject *parent)
    : QObject(parent), notebooks_(notebooks), popup_(popup), sideBar_(sideBar), note_(note)
{
}

void NotebookSwitcher::setSidebarLayout(const QSize &imageSize, int itemCount)
{
    imageSize_ = imageSize;
    itemCount_ = itemCount;
}

void NotebookSwitcher::selectFromPopup(QObject *sender)
{
    switchTo(
        [this, sender] {
            int index = popup_->currentIndex();
            // Only callers other than the pop-up are corrected. A -1 moves the pop-up to its first
            // item; an index past the records becomes 0 and leaves the pop-up as it is.
            if (sender != popup_) {
                if (index < 0) {
                    popup_->setCurrentIndex(0);
                    index = 0;
                } else if (index >= notebooks_.count()) {
                    index = 0;
                }
            }
            return index;
        },
        [this] { popup_->setCurrentIndex(notebooks_.currentIndex()); }, true);
}

void NotebookSwitcher::sideBarDidSelectButton(NotebookSidebar *sideBar, int row)
{
    switchTo(
        [this, sideBar, row] {
            // The overflow button carries its notebook's name as the tool tip, so the index is
            // found by that name in the pop-up. A -1 when the name is absent makes switchTo stop.
            return row >= itemCount_ ? popup_->findText(sideBar->toolTipForButtonAtRow(row)) : row;
        },
        [this, sideBar] {
            sideBar->selectButtonAtRow(
                NotebookStore::sidebarRow(notebooks_.currentIndex(), itemCount_));
        },
        false);
}

void NotebookSwitcher::switchTo(const std::function<int()> &chosenIndex,
                                const std::function<void()> &revert, bool selectInSidebar)
{
    // A refused save puts the asking control back and emits nothing.
    if (!note_.saveShownNote()) {
        revert();
        return;
    }
    Q_EMIT leavingNotebook();
    // This runs only after the save and leavingNotebook, so a pop-up correction happens only for a
    // switch that goes ahead.
    int index = chosenIndex();
    const QList<NotebookRecord> records = notebooks_.records();
    if (index < 0 || index >= records.size())
        return;
    if (!records.at(index).isUsable()) {
        AlertHelper::criticalWithTitle(localized("CRIT_NOTEBOOK_DOESNT_EXIST_TITLE"),
                                       localized("CRIT_NOTEBOOK_DOESNT_EXIST_MESSAGE"));
        revert();
        return;
    }
    // With automatic sorting the answer is 0, so the pop-up, the signals and the sidebar all use
    // the notebook's new place.
    index = notebooks_.select(index);
    popup_->setCurrentIndex(index);
    Q_EMIT notebookChanged(index);
    if (selectInSidebar)
        showInSidebar(index);
    Q_EMIT notebookSelected();
}

void NotebookSwitcher::showInSidebar(int index)
{
    if (index < itemCount_) {
        sideBar_->selectButtonAtRow(index);
        return;
    }
    const QList<NotebookRecord> records = notebooks_.records();
    if (index < 0 || index >= records.size())
        return;
    const NotebookRecord &record = records.at(index);
    // The grey copy becomes the button's alternate image, which is drawn while the button is off.
    // The overflow row's button is reused when it exists.
    const QPixmap icon = NotebookIcon::forFolder(record.documentPath, imageSize_, record.name);
    const QPixmap grey = QPixmap::fromImage(NotebookIcon::grayScale(icon.toImage()));
    if (sideBar_->cellForItem(itemCount_))
        sideBar_->changeButtonAtRow(itemCount_, record.name, icon, grey);
    else
        sideBar_->addButtonWithTitle(record.name, icon, grey);
    sideBar_->selectButtonAtRow(itemCount_);
}
