/*
 * Relays help-page requests through one shared object's pageAsked signal.
 */
#include "shared/helprequest.h"

HelpRequest &HelpRequest::shared()
{
    static HelpRequest request;
    return request;
}

void HelpRequest::askForPage(const QString &page)
{
    Q_EMIT shared().pageAsked(page);
}
