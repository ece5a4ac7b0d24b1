#pragma once

#include "documents/SourceFont.h"
#include "syntax/LanguageEditing.h"

#include <QFont>
#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

// What the user chooses for source windows (documents that are not rich
// text) in Preferences, kept in the defaults store: the font family and size,
// the indentation of each language, and whether lines wrap. A value that is
// absent, or stored in a form that cannot be read, counts as not chosen.
//
// Keys: "SourceFontFamily" (a family name; none for the system's monospaced
// font), "SourceFontSize" (a number of points), "SourceWrapping" (true or
// false), "SourceIndentation" (a list of "Language=tabs 4" or
// "Language=spaces 2" entries, one per language that differs from its
// default).
class SourceSettings : public QObject {
    Q_OBJECT
public:
    static inline const QString FontFamilyKey = SourceFont::FamilyKey;
    static inline const QString FontSizeKey = SourceFont::SizeKey;
    static inline const QString WrappingKey = QStringLiteral("SourceWrapping");
    static inline const QString IndentationKey = QStringLiteral("SourceIndentation");
    static constexpr int MaximumIndentationWidth = 16;

    // Tells of every change made through the setters below.
    static SourceSettings& notifier();

    // The chosen family, installed on this system; empty for the system's
    // monospaced font.
    static QString fontFamily();
    static std::optional<double> fontSize();
    // Whether a family or a size was chosen.
    static bool hasFont();
    // The font of text built from plain characters, with the chosen family
    // and size (SourceFont, which reading plain text uses).
    static QFont font();
    static std::optional<bool> wrapping();
    // The chosen indentation of every language that has one.
    static QMap<QString, Indentation> indentations();
    // The chosen indentation of `language`, else its default.
    static Indentation indentation(const QString& language);

    // An empty family stands for the system's monospaced font.
    static void setFontFamily(const QString& family);
    static void setFontSize(double size);
    static void setWrapping(bool wrapping);
    // An indentation equal to the language's default is not stored.
    static void setIndentation(const QString& language, const Indentation& indentation);

Q_SIGNALS:
    void changed();

private:
    SourceSettings() = default;
    static void notify();
};
