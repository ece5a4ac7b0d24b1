#pragma once

#include "themes/EditorPalette.h"

#include <QFile>
#include <QString>

#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// A palette whose four syntax colours differ, so that a span's colour names its role.
inline EditorPalette syntaxPalette() {
    EditorPalette palette;
    palette.colors = {{Role::comment, 0x6A737D},
                      {Role::string, 0x032F62},
                      {Role::number, 0x005CC5},
                      {Role::keyword, 0xD73A49},
                      {Role::foreground, 0x24292E}};
    return palette;
}

// The UTF-8 text of a file under tests/syntax/data, or an empty text.
inline QString syntaxSample(const QString& relativePath) {
    QFile file(QStringLiteral(QUORVEL_SOURCE_DIR "/tests/syntax/data/") + relativePath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
