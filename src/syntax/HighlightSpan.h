#pragma once

#include "themes/Role.h"

#include <QColor>
#include <QtGlobal>

// One coloured range of an editor's text, produced by either highlighter and laid
// over the text as a display-only foreground colour.
//
// `location` and `length` count UTF-16 code units of the whole text. `role` is the
// kind of text the range holds (comment, string, number or keyword); `color` is
// that role's colour in the palette the span was made with (colorForRole: opaque
// sRGB, black when the palette lacks the role).
struct HighlightSpan {
    qint64 location = 0;
    qint64 length = 0;
    Role role = Role::foreground;
    QColor color;

    qint64 end() const { return location + length; }
    bool operator==(const HighlightSpan&) const = default;
};
