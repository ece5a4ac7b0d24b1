#pragma once

#include "documents/PropertyList.h"
#include "platform/Result.h"

#include <QStringView>

// Reads a property list in the old ASCII text form, in one pass without
// recursion: dictionaries { key = value; ... }, arrays ( value, ... ) with an
// optional comma after the last value, data < hexadecimal digits >, and strings
// quoted with " or ' (escapes \a \b \f \n \r \t \v, \" and any other character
// after a backslash, up to three octal digits in the NeXTSTEP character set,
// \U with up to four hexadecimal digits) or unquoted (letters, digits and
// _ $ / : . -). Every value is a string, data or a container. White space,
// // comments and /* */ comments may stand between the parts. A text that holds
// keys and values without the braces ("a = b; c;", a key alone standing for
// itself) is a dictionary, as strings files are written. Keys are strings, and
// containers nest at most PropertyList::maxDepth deep. The error is
// propertyListCorruptError whose cause begins with the line ("Line 3: ...").
Result<PropertyList> readAsciiPropertyList(QStringView text);

// Whether `text` is in the ASCII form rather than XML: it begins (after a
// byte-order mark and white space) with anything but "<", or with data "<0f 9a>".
// Empty text is not.
bool isAsciiPropertyListText(QStringView text);
