#pragma once

#include <QString>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>

#include <memory>
#include <optional>

namespace TestSupport {
// The value of `script` run in `page`, or nothing when no answer came within
// `timeoutMs`.
//
// An ask the engine cannot answer (its renderer was ended, as the preview ends one
// whose page takes too long, or a script of the page never returns) is not dropped:
// the engine calls it with an empty value when the page goes, which may be long after
// the caller has returned. So the answer goes to a place the callback owns a share
// of, never to a local of the caller.
inline std::optional<QVariant> runScript(QWebEnginePage *page, const QString &script,
                                         int timeoutMs = 60000)
{
    auto answer = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, [answer](const QVariant &value) { *answer = value; });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, timeoutMs))
        return std::nullopt;
    return *answer;
}
} // namespace TestSupport
