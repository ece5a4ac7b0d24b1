#pragma once

// C++ text of a given length for the benchmarks: the test sample repeated,
// without its trailing constructs that never close.

#include <QFile>
#include <QString>

inline QString cppSampleText(qsizetype length) {
    QFile sample(QStringLiteral(QUORVEL_SOURCE_DIR "/tests/syntax/data/sample.cpp"));
    QString unit =
        sample.open(QIODevice::ReadOnly) ? QString::fromUtf8(sample.readAll()) : QString();
    const qsizetype marker = unit.lastIndexOf(QStringLiteral("UNCLOSED"));
    if (marker >= 0)
        unit.truncate(unit.lastIndexOf(u'\n', marker) + 1);
    if (unit.isEmpty())
        unit = QStringLiteral("int main() {\n    return 0; // nothing\n}\n");
    QString text;
    text.reserve(length + unit.size());
    while (text.size() < length)
        text += unit;
    text.truncate(length);
    return text;
}
