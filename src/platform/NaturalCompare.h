#pragma once

#include <QString>

// The order people expect for names: case-insensitive, digits compared by
// value ("Theme 2" before "Theme 10"). Returns <0, 0 or >0.
int naturalCompare(const QString& a, const QString& b);

inline bool naturalLess(const QString& a, const QString& b) {
    return naturalCompare(a, b) < 0;
}
