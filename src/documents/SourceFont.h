#pragma once

#include <QFont>
#include <QString>
#include <QTextCharFormat>

#include <optional>

// The font the user chose for text built from plain characters (plain text,
// source, hexadecimal bytes, property lists), kept in the defaults store:
// "SourceFontFamily" (a family installed on this system; none for the system's
// monospaced font) and "SourceFontSize" (a number of points). A value that is
// absent or cannot be read counts as not chosen.
namespace SourceFont {

inline const QString FamilyKey = QStringLiteral("SourceFontFamily");
inline const QString SizeKey = QStringLiteral("SourceFontSize");
// The sizes the window's size box takes.
inline constexpr double MinimumSize = 6;
inline constexpr double MaximumSize = 288;

// Empty when none is chosen.
QString family();
std::optional<double> size();
bool isChosen();
// The font of defaultTextAttributes with the chosen family and size.
QFont font();
// defaultTextAttributes with that font: what plain text is read in.
QTextCharFormat attributes();

} // namespace SourceFont
