/*
 * Reads and writes the source settings in the defaults store. The font is handed to SourceFont.
 * Wrapping accepts a stored bool or its text form. Indentations live as one list of "Language=kind
 * width" strings, which are parsed into a map and written back whole. Each setter ends by emitting
 * changed on the single notifier object.
 */
#include "SourceSettings.h"

#include "documents/SourceFont.h"
#include "platform/Defaults.h"

#include <QRegularExpression>

namespace {

std::optional<std::pair<QString, Indentation>> parseIndentationEntry(const QString& entry) {
    // For example, "Python=spaces 4" gives ("Python", spaces, width 4). A width of 0 or above 16,
    // such as "Go=tabs 20", is rejected and that entry is ignored.
    static const QRegularExpression pattern(QStringLiteral("^(.+)=(tabs|spaces) ([0-9]{1,2})$"));
    const QRegularExpressionMatch match = pattern.match(entry);
    if (!match.hasMatch())
        return std::nullopt;
    const int width = match.captured(3).toInt();
    if (width < 1 || width > SourceSettings::MaximumIndentationWidth)
        return std::nullopt;
    return std::pair{match.captured(1), Indentation{match.captured(2) == u"tabs", width}};
}

QString indentationEntry(const QString& language, const Indentation& indentation) {
    return QStringLiteral("%1=%2 %3")
        .arg(language, indentation.tabs ? QStringLiteral("tabs") : QStringLiteral("spaces"))
        .arg(indentation.width);
}

} // namespace

SourceSettings& SourceSettings::notifier() {
    // The object is created on first use and never deleted, so the signal source lasts as long as
    // the program.
    static SourceSettings* instance = new SourceSettings;
    return *instance;
}

void SourceSettings::notify() {
    Q_EMIT notifier().changed();
}

QString SourceSettings::fontFamily() {
    return SourceFont::family();
}

std::optional<double> SourceSettings::fontSize() {
    return SourceFont::size();
}

bool SourceSettings::hasFont() {
    return SourceFont::isChosen();
}

QFont SourceSettings::font() {
    return SourceFont::font();
}

std::optional<bool> SourceSettings::wrapping() {
    const QVariant value = Defaults::standard().objectForKey(WrappingKey);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // The INI file keeps it as text.
    const QString text = value.toString();
    // Any text other than "true" or "false", or no value at all, counts as not chosen.
    if (text == u"true")
        return true;
    if (text == u"false")
        return false;
    return std::nullopt;
}

QMap<QString, Indentation> SourceSettings::indentations() {
    QMap<QString, Indentation> chosen;
    for (const QVariant& entry : Defaults::standard().arrayForKey(IndentationKey))
        if (const auto parsed = parseIndentationEntry(entry.toString()))
            chosen.insert(parsed->first, parsed->second);
    return chosen;
}

Indentation SourceSettings::indentation(const QString& language) {
    return indentations().value(language, defaultIndentation(language));
}

void SourceSettings::setFontFamily(const QString& family) {
    if (family.isEmpty())
        Defaults::standard().removeObject(FontFamilyKey);
    else
        Defaults::standard().setObject(FontFamilyKey, family);
    notify();
}

void SourceSettings::setFontSize(double size) {
    Defaults::standard().setObject(FontSizeKey, size);
    notify();
}

void SourceSettings::setWrapping(bool wrapping) {
    Defaults::standard().setObject(WrappingKey, wrapping);
    notify();
}

void SourceSettings::setIndentation(const QString& language, const Indentation& indentation) {
    // The list is rebuilt from the parsed map. Unreadable entries are dropped on each write, and
    // entries are stored in language order.
    QMap<QString, Indentation> chosen = indentations();
    if (indentation == defaultIndentation(language))
        chosen.remove(language);
    else
        chosen.insert(language, indentation);
    QStringList entries;
    for (auto it = chosen.cbegin(); it != chosen.cend(); ++it)
        entries.append(indentationEntry(it.key(), it.value()));
    // When no language differs from its default, the key is removed rather than stored as an empty
    // list.
    if (entries.isEmpty())
        Defaults::standard().removeObject(IndentationKey);
    else
        Defaults::standard().setObject(IndentationKey, entries);
    notify();
}
