#include "SourceSettings.h"

#include "FormattingCommands.h"

#include "documents/DocumentReading.h"
#include "platform/Defaults.h"

#include <QFontDatabase>
#include <QRegularExpression>

namespace {

std::optional<std::pair<QString, Indentation>> parseIndentationEntry(const QString& entry) {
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
    static SourceSettings* instance = new SourceSettings;
    return *instance;
}

void SourceSettings::notify() {
    Q_EMIT notifier().changed();
}

QString SourceSettings::fontFamily() {
    const QString family = Defaults::standard().stringForKey(FontFamilyKey);
    // A family this system does not have is no choice.
    if (family.isEmpty() || !QFontDatabase::families().contains(family))
        return {};
    return family;
}

std::optional<double> SourceSettings::fontSize() {
    const QVariant value = Defaults::standard().objectForKey(FontSizeKey);
    bool ok = false;
    const double size = value.toString().toDouble(&ok);
    if (!ok || !(size >= FormattingCommands::MinimumPointSize) ||
        !(size <= FormattingCommands::MaximumPointSize))
        return std::nullopt;
    return size;
}

bool SourceSettings::hasFont() {
    return !fontFamily().isEmpty() || fontSize().has_value();
}

QFont SourceSettings::font() {
    QFont font = defaultTextAttributes().font();
    if (const QString family = fontFamily(); !family.isEmpty())
        font.setFamilies({family});
    if (const std::optional<double> size = fontSize()) {
        // In the unit the default attributes use.
        if (font.pixelSize() > 0)
            font.setPixelSize(int(std::lround(*size)));
        else
            font.setPointSizeF(*size);
    }
    return font;
}

std::optional<bool> SourceSettings::wrapping() {
    const QVariant value = Defaults::standard().objectForKey(WrappingKey);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // The INI file keeps it as text.
    const QString text = value.toString();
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
    QMap<QString, Indentation> chosen = indentations();
    if (indentation == defaultIndentation(language))
        chosen.remove(language);
    else
        chosen.insert(language, indentation);
    QStringList entries;
    for (auto it = chosen.cbegin(); it != chosen.cend(); ++it)
        entries.append(indentationEntry(it.key(), it.value()));
    if (entries.isEmpty())
        Defaults::standard().removeObject(IndentationKey);
    else
        Defaults::standard().setObject(IndentationKey, entries);
    notify();
}
