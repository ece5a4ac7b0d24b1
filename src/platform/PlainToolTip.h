#pragma once

#include <QString>

// A tooltip that shows `text` as it is. Tooltips take text that looks like
// markup for markup (a file named "<h1>big" would show a heading): such text
// comes back escaped inside markup of its own, other text as it was.
QString plainToolTip(const QString& text);
