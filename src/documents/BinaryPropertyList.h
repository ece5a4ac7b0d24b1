#pragma once

#include "documents/PropertyList.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QByteArrayView>

// Reads a binary property list ("bplist00"). Every offset and reference is
// checked, a cycle of references is refused, and so is a list that nests
// deeper than PropertyList::maxDepth or whose text would be longer than
// PropertyList::maxTextLengthFor(its size) with shared objects written out each time; all
// of that is decided in one pass over the object table, before anything is
// converted. Objects that the XML form cannot hold (sets, null, keys that are
// not strings, dates outside the years 0 to 9999) are refused as well. Errors
// are propertyListCorruptError with the cause.
Result<PropertyList> readBinaryPropertyList(QByteArrayView bytes);

// The list in the binary format: equal strings, numbers and data are stored
// once, a node shared by several containers stays shared, integers and UIDs
// take the fewest bytes that hold them.
QByteArray writeBinaryPropertyList(const PropertyList& list);
