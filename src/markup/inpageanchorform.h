#pragma once

#include <QString>

// How a converter writes the target of an in-page link: start text, anchor id, end
// text, all inside the double quotes of an href attribute. The script form lets the
// preview jump to an anchor without changing the page's address.
struct InPageAnchorForm
{
    QString start;
    QString end;

    // "#" and nothing.
    static InPageAnchorForm plain();
    // javascript:;" onclick="document.location.hash=' and ';
    static InPageAnchorForm script();
    static InPageAnchorForm forScriptMode(bool scriptForm)
    {
        return scriptForm ? script() : plain();
    }

    QString target(const QString &anchorId) const { return start + anchorId + end; }
};
