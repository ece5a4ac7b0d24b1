/*
 * Reads the chosen source font from the defaults store on every call, with no caching, and lays it
 * over the default text attributes. attributes() gives those attributes unchanged when neither a
 * family nor a size is chosen.
 */
#include "documents/SourceFont.h"

#include "documents/DocumentReading.h"
#include "platform/Defaults.h"

#include <QFontDatabase>

#include <cmath>

namespace SourceFont {

QString family() {
    const QString name = Defaults::standard().stringForKey(FamilyKey);
    // A family this system does not have is no choice.
    if (name.isEmpty() || !QFontDatabase::families().contains(name))
        return {};
    return name;
}

std::optional<double> size() {
    const QVariant value = Defaults::standard().objectForKey(SizeKey);
    bool ok = false;
    const double points = value.toString().toDouble(&ok);
    // The negated comparisons also reject NaN. For example, "12.5" gives 12.5, while "300" or
    // "abc" gives no size.
    if (!ok || !(points >= MinimumSize) || !(points <= MaximumSize))
        return std::nullopt;
    return points;
}

bool isChosen() {
    return !family().isEmpty() || size().has_value();
}

QFont font() {
    QFont font = defaultTextAttributes().font();
    if (const QString name = family(); !name.isEmpty())
        font.setFamilies({name});
    // A chosen 12.5 becomes 13 when the default font is sized in pixels, since lround rounds
    // halves away from zero.
    if (const std::optional<double> points = size()) {
        // In the unit the default attributes use.
        if (font.pixelSize() > 0)
            font.setPixelSize(int(std::lround(*points)));
        else
            font.setPointSizeF(*points);
    }
    return font;
}

QTextCharFormat attributes() {
    QTextCharFormat format = defaultTextAttributes();
    if (isChosen())
        format.setFont(font());
    return format;
}

} // namespace SourceFont
