#pragma once

#include <QPointF>

// A marker against one line of the ruler, drawn as a tag behind the line's number.
struct LineNumberMarker
{
    int lineNumber = 1;  // 1-based, as the line is shown
    QPointF imageOrigin; // the point of the image that sits on the row's middle
    bool operator==(const LineNumberMarker &other) const = default;
};
