/*
 * One process-wide instance relays each style-sheet change and its sender.
 */
#include "documents/stylesheetchoice.h"

StyleSheetChoice &StyleSheetChoice::shared()
{
    static StyleSheetChoice choice;
    return choice;
}

void StyleSheetChoice::announce(QObject *by)
{
    Q_EMIT changed(by);
}
