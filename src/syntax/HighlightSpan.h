#pragma once

#include "themes/Role.h"

#include <QtGlobal>

// One coloured range of an editor's text, produced by either highlighter and laid
// over the text as a display-only foreground colour.
//
// `location` and `length` count UTF-16 code units of the whole text. `role` is the
// kind of text the range holds (comment, string, number or keyword); the colour is
// that role's in the palette of the window that shows the text, looked up when the
// text is drawn, so that another theme needs no new pass.
struct HighlightSpan {
    qint64 location = 0;
    qint64 length = 0;
    Role role = Role::foreground;

    qint64 end() const { return location + length; }
    bool operator==(const HighlightSpan&) const = default;
};
