#pragma once

#include <QPoint>
#include <QString>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWidget>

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

// A pixel inside the left or the right edge of character `index` (-1: the last) of the
// text that is the first child of the element `id`, half way down, in the page's
// coordinates (the view's, for a page that is not scrolled); a null point when the
// page does not answer.
inline QPoint characterEdge(QWebEnginePage *page, const QString &id, int index, bool right)
{
    const std::optional<QVariant> answer = runScript(
        page, QStringLiteral("(function(){var t=document.getElementById('%1').firstChild,"
                             "r=document.createRange(),i=%2<0?t.data.length-1:%2;"
                             "r.setStart(t,i);r.setEnd(t,i+1);var b=r.getBoundingClientRect();"
                             "return [%3?b.right-1:b.left+1,b.top+b.height/2];})()")
                  .arg(id)
                  .arg(index)
                  .arg(right ? QStringLiteral("true") : QStringLiteral("false")));
    const QVariantList at = answer.value_or(QVariant()).toList();
    return at.size() == 2 ? QPoint(at.at(0).toInt(), at.at(1).toInt()) : QPoint();
}

// The user drags the pointer over `target` from `from` to `to` with the left button
// down, as a hand does: a few moves on the way.
inline void dragAcross(QWidget *target, QPoint from, QPoint to)
{
    QTest::mouseMove(target, from);
    QTest::mousePress(target, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(target, from + (to - from) * step / 4);
    QTest::mouseRelease(target, Qt::LeftButton, {}, to);
}
} // namespace TestSupport
