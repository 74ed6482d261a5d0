/*
 * Builds the two href wrappings a converter may put around an anchor id.
 */
#include "markup/inpageanchorform.h"

InPageAnchorForm InPageAnchorForm::plain()
{
    return {QStringLiteral("#"), QString()};
}

InPageAnchorForm InPageAnchorForm::script()
{
    return {QStringLiteral("javascript:;\" onclick=\"document.location.hash='"),
            QStringLiteral("';")};
}
