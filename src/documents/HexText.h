#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The largest file the hexadecimal editor shows or saves: 2 MiB.
inline constexpr qsizetype hexByteLimit = 2 * 1024 * 1024;

// Code 263: "The hexadecimal editor supports files up to 2 MiB."
Error hexTooLargeError();
// Code 517: "Use complete pairs of hexadecimal digits and keep the file within 2 MiB."
Error hexNotConvertibleError();

// Upper-case digit pairs, 16 to a line, separated by single spaces and line
// feeds, no line feed after the last pair; the too-large error above 2 MiB.
Result<QString> renderHex(QByteArrayView bytes);

// The bytes written as pairs of hexadecimal digits in either case; spaces,
// tabs, line feeds and returns may stand between pairs but not inside one.
// Anything else, an odd digit at the end or more than 2 MiB of output is the
// not-convertible error.
Result<QByteArray> parseHex(QStringView text);
