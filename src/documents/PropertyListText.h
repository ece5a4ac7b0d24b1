#pragma once

#include "documents/PropertyList.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// True when the bytes begin with the binary property-list marker "bplist00"
// (only this version is recognised).
bool hasBinaryPropertyListMarker(QByteArrayView bytes);

// The binary property list as XML property-list text, or the reader's error
// (a damaged file, or one beyond the bounds of PropertyList).
Result<QString> binaryPropertyListToText(QByteArrayView bytes);

// Property-list text, XML or the old ASCII form (isAsciiPropertyListText
// tells them apart), read by the bounded reader of its form.
Result<PropertyList> readPropertyListText(QStringView text);

// The property-list text (XML or the old ASCII form) in the binary format.
// Text that does not parse gives code 517 "Fix the property list syntax before
// saving." with the line and the cause under it and the reader's error
// underneath; so does a list whose binary form the binary reader would refuse
// to show again (its XML text beyond PropertyList::maxTextLengthFor).
Result<QByteArray> propertyListTextToBinary(QStringView text);

// A property-list file's bytes (binary, or text in UTF-8) read through the
// same bounded readers.
Result<PropertyList> readPropertyListFile(QByteArrayView bytes);
