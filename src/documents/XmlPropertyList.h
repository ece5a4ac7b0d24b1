#pragma once

#include "documents/PropertyList.h"
#include "platform/Result.h"

#include <QString>
#include <QStringView>

// Reads an XML property list strictly, in one pass without recursion: an
// optional declaration, comments and a DOCTYPE without internal subset, then
// <plist> holding one value (or the value alone), and nothing but comments
// after it. Every value is checked against its element (integers within 64
// bits, reals, ISO 8601 dates in UTC with an optional fraction of a second,
// base64 data, empty <true/> and <false/>), every <key> needs a value, and
// containers nest at most PropertyList::maxDepth deep. A dictionary whose one
// key is "CF$UID" with an integer becomes a UID. Character references may
// name any character, U+0000 included. The error is propertyListCorruptError
// whose cause begins with the line ("Line 3: ...").
Result<PropertyList> readXmlPropertyList(QStringView text);

// The list as XML property-list text, one element per line indented by tabs.
// Characters XML text cannot hold raw (controls, carriage return) are written
// as character references, dates keep their fraction of a second exactly and
// reals are written with the fewest digits that read back the same value, so
// readXmlPropertyList gives the same list back.
QString writeXmlPropertyList(const PropertyList& list);
