/*
 * Supplies three JavaScript texts for a web page: a script for the page's frames that records what
 * the user selects with the mouse and keyboard, and two expressions that read that text or select
 * everything. The script keeps its own ends of the selection and a note of the last selected text
 * with the time it was made. The query expression picks the newest note across the reachable frame
 * tree, and the select-all expression acts in the frame that has the focus. Both expressions first
 * check that the script's functions exist, so they give '' or false where it has not run.
 */
#include "library/preview/userselection.h"

// A press records the point, the click count and, with Shift, the previous anchor; the release
// chooses: two clicks take the word around the point (in "hello world" a press at offset 5 falls
// on the space, which starts at 5, so "hello", 0 to 5, is taken), three or more the nearest
// non-inline ancestor, otherwise the range from press or old anchor to release. Shift with an
// arrow, Home or End extends the recorded ends through selection.modify. A press into an editable
// element clears the note. Notes are timed as performance.timeOrigin plus now, so notes of
// different frames compare on one clock.
QString UserSelection::script()
{
    // The listeners are the first on the window (this runs before the page's first
    // script), so they see each press, release and key before any of the page's
    // handlers; only the user's own input (trusted events) counts. The objects of
    // this world are its own: the page can neither see nor replace them.
    return QStringLiteral(R"JS((function () {
'use strict';
var noted = {text: '', at: -1};
// The ends of the user's selection in this frame: {node, offset}, or null.
var anchor = null;
var focus = null;
var press = null;
function moment() { return performance.timeOrigin + performance.now(); }
function pointAt(x, y) {
    x = Math.max(0, Math.min(x, innerWidth - 1));
    y = Math.max(0, Math.min(y, innerHeight - 1));
    var range = document.caretRangeFromPoint(x, y);
    return range ? {node: range.startContainer, offset: range.startOffset} : null;
}
function editable(target) {
    return !!target && target.nodeType === 1 &&
           (target.isContentEditable || /^(input|textarea|select)$/.test(target.localName));
}
// Shows the user's selection as the selection of the frame and notes its text. A
// click selects nothing, and leaves the frame's selection to the engine.
function show(from, to) {
    var text = '';
    anchor = null;
    focus = null;
    if (from && to && from.node === to.node && from.offset === to.offset) {
        anchor = from;
        focus = to;
    } else if (from && to) {
        try {
            var selection = getSelection();
            selection.setBaseAndExtent(from.node, from.offset, to.node, to.offset);
            text = selection.toString();
            anchor = from;
            focus = to;
        } catch (e) {
            text = '';
        }
    }
    noted = {text: text, at: moment()};
}
function wordAround(point) {
    var node = point.node;
    if (!node || node.nodeType !== 3 || !node.data.length)
        return null;
    var segments = new Intl.Segmenter(undefined, {granularity: 'word'}).segment(node.data);
    var offset = Math.min(point.offset, node.data.length - 1);
    var segment = segments.containing(offset);
    // A press on the end of a word selects that word.
    if (segment && !segment.isWordLike && point.offset === segment.index && offset > 0) {
        var before = segments.containing(offset - 1);
        if (before && before.isWordLike)
            segment = before;
    }
    if (!segment)
        return null;
    return [{node: node, offset: segment.index},
            {node: node, offset: segment.index + segment.segment.length}];
}
function blockAround(point) {
    var element = point.node && (point.node.nodeType === 1 ? point.node : point.node.parentElement);
    while (element && element !== document.body &&
           /^inline/.test(getComputedStyle(element).display))
        element = element.parentElement;
    element = element || document.body || document.documentElement;
    return element ? [{node: element, offset: 0},
                      {node: element, offset: element.childNodes.length}] : null;
}
function selectAllHere() {
    var root = document.body || document.documentElement;
    if (root)
        show({node: root, offset: 0}, {node: root, offset: root.childNodes.length});
}
function pressed(event) {
    if (!event.isTrusted || event.button !== 0)
        return;
    if (editable(event.composedPath()[0])) {
        press = null;
        show(null, null);
        return;
    }
    press = {point: pointAt(event.clientX, event.clientY), detail: event.detail,
             from: event.shiftKey && anchor ? anchor : null};
}
function released(event) {
    if (!event.isTrusted || event.button !== 0 || !press)
        return;
    var gesture = press;
    press = null;
    if (gesture.detail >= 2 && !gesture.from) {
        var around = gesture.point &&
                     (gesture.detail === 2 ? wordAround(gesture.point) : blockAround(gesture.point));
        if (around)
            show(around[0], around[1]);
        else
            show(null, null);
        return;
    }
    show(gesture.from || gesture.point, pointAt(event.clientX, event.clientY));
}
// Shift with an arrow, Home or End moves the end of the user's selection a step
// (Control: a word, a paragraph, to the document's end).
var steps = {
    ArrowLeft: ['backward', 'character', 'word'],
    ArrowRight: ['forward', 'character', 'word'],
    ArrowUp: ['backward', 'line', 'paragraph'],
    ArrowDown: ['forward', 'line', 'paragraph'],
    Home: ['backward', 'lineboundary', 'documentboundary'],
    End: ['forward', 'lineboundary', 'documentboundary']
};
function keyDown(event) {
    if (!event.isTrusted || event.altKey || event.metaKey || editable(event.composedPath()[0]))
        return;
    var all = event.ctrlKey && !event.shiftKey && (event.key === 'a' || event.key === 'A');
    var step = event.shiftKey && anchor && focus ? steps[event.key] : null;
    if (!all && !step)
        return;
    // The page hears nothing of it: the selection is the user's alone.
    event.preventDefault();
    event.stopImmediatePropagation();
    if (all) {
        selectAllHere();
        return;
    }
    var from = anchor;
    try {
        var selection = getSelection();
        selection.setBaseAndExtent(anchor.node, anchor.offset, focus.node, focus.offset);
        selection.modify('extend', step[0], event.ctrlKey ? step[2] : step[1]);
        show(from, {node: selection.focusNode, offset: selection.focusOffset});
    } catch (e) {}
}
var listeners = [['mousedown', pressed], ['mouseup', released], ['keydown', keyDown]];
function listen() {
    listeners.forEach(function (listener) {
        window.removeEventListener(listener[0], listener[1], true);
        window.addEventListener(listener[0], listener[1], true);
    });
}
listen();
// Opening the document anew drops every listener of its window: they come back.
new MutationObserver(listen).observe(document, {childList: true});
Object.defineProperty(window, 'userSelectionNoted', { value: function () { return noted; } });
Object.defineProperty(window, 'userSelectsAllHere', { value: selectAllHere });
function latestIn(win) {
    var latest = {text: '', at: -1};
    try {
        var own = win.userSelectionNoted;
        if (typeof own === 'function')
            latest = own();
        for (var i = 0; i < win.length; ++i) {
            var inner = latestIn(win[i]);
            if (inner.at > latest.at)
                latest = inner;
        }
    } catch (e) {
        // A frame of another origin: its notes are out of reach.
    }
    return latest;
}
Object.defineProperty(window, 'userSelectedText', {
    value: function () { return latestIn(window).text; }
});
Object.defineProperty(window, 'userSelectsAll', {
    value: function () {
        // In the frame that has the focus, as the key does.
        var win = window;
        try {
            for (;;) {
                var element = win.document.activeElement;
                var inner = element && /^i?frame$/.test(element.localName) ? element.contentWindow : null;
                if (!inner || typeof inner.userSelectsAllHere !== 'function')
                    break;
                win = inner;
            }
        } catch (e) {}
        win.userSelectsAllHere();
        return true;
    }
});
})();)JS");
}

// An expression for the top frame: userSelectedText walks the window and its child frames,
// recursing into each, and keeps the note with the latest time. Frames it cannot read throw and
// are skipped, and without the script the expression gives ''.
QString UserSelection::query()
{
    // Example: a note "a" at 1000 in the top frame and "b" at 1500 in a child frame yield "b"; a
    // plain click after both is noted with empty text and a later time, so the result becomes ''.
    return QStringLiteral("typeof userSelectedText === 'function' ? userSelectedText() : ''");
}

// An expression that selects the whole body (or the document element when there is no body) in the
// focused frame: it follows each frame's active iframe down for as long as that inner frame has
// the script, then sets both the page's selection and the note there.
QString UserSelection::selectAll()
{
    // Gives true once the selection is made, or false where userSelectsAll is missing; Ctrl+A
    // pressed inside the page reaches the same selectAllHere through keyDown, which also keeps the
    // key from the page's own handlers.
    return QStringLiteral("typeof userSelectsAll === 'function' && userSelectsAll()");
}
