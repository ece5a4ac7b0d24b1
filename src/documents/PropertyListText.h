#pragma once

#include "documents/DocumentResult.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// True when the bytes begin with the binary property-list marker "bplist00"
// (only this version is recognised).
bool hasBinaryPropertyListMarker(QByteArrayView bytes);

// The error a property-list parser reports for data that is not a property
// list (code 3840).
Error propertyListCorruptError();

// The binary property list as XML property-list text, or the parser's error.
Result<QString> binaryPropertyListToText(QByteArrayView bytes);

// The property list written as text (XML, or a binary list pasted as such) in
// the binary format. Text that does not parse gives code 517 "Fix the property
// list syntax before saving." with the parser's error underneath.
Result<QByteArray> propertyListTextToBinary(QStringView text);
