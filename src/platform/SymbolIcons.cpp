/*
 * Maps interface symbol names to freedesktop icon names through one table and builds single-colour
 * icons from the current theme. symbolIcon looks the symbol up and prepares the fallback theme. It
 * then tries the -symbolic, -symbolic.symbolic and plain names in turn, keeping the first whose
 * tinted 16-pixel renderings at scale 1 and 2 give a non-null icon.
 */
#include "SymbolIcons.h"

#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>

#include <utility>

namespace SymbolIcons {

namespace {

// Symbol → freedesktop icon name. The one place the names live.
const std::pair<const char*, const char*> IconNames[] = {
    {"bold", "format-text-bold"},
    {"italic", "format-text-italic"},
    {"underline", "format-text-underline"},
    {"strikethrough", "format-text-strikethrough"},
    {"textformat", "edit-clear-all"},
    {"text.alignleft", "format-justify-left"},
    {"text.aligncenter", "format-justify-center"},
    {"text.alignright", "format-justify-right"},
    {"text.justify", "format-justify-fill"},
    {"decrease.indent", "format-indent-less"},
    {"increase.indent", "format-indent-more"},
    {"list.bullet", "view-list-bullet"},
    {"list.number", "view-list-ordered"},
    {"magnifyingglass", "edit-find"},
    // Run toolbar.
    {"play.fill", "media-playback-start"},
    {"folder", "folder"},
    {"checkmark.diamond", "emblem-ok"},
    {"chevron.left.forwardslash.chevron.right", "system-run"},
    {"stop.fill", "media-playback-stop"},
    {"terminal", "utilities-terminal"},
    // Project sidebar.
    {"folder.fill", "folder"},
    {"doc.text", "text-x-generic"},
    {"folder.badge.plus", "folder-new"},
    {"doc.badge.plus", "document-new"},
    {"arrow.clockwise", "view-refresh"},
    {"plus", "list-add"},
};

} // namespace

// Without a desktop session Qt looks only in "hicolor", which has no action
// icons; use the common full theme when it is installed.
void prepareIconTheme() {
    // The static initializer runs the check once per process, safely across threads; later calls
    // do nothing, so a fallback changed afterwards is never rechecked.
    static const bool done = [] {
        // Only an empty or hicolor fallback is replaced; the first search path holding an Adwaita
        // folder decides.
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == u"hicolor") {
            for (const QString& base : QIcon::themeSearchPaths()) {
                if (QDir(base + QStringLiteral("/Adwaita")).exists()) {
                    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
                    break;
                }
            }
        }
        return true;
    }();
    (void)done;
}

namespace {

QPixmap tinted(const QIcon& icon, int size, qreal ratio, const QColor& color) {
    QPixmap source = icon.pixmap(QSize(size, size), ratio);
    if (source.isNull())
        return source;
    QPixmap out(source.size());
    // Copying the ratio keeps, for example, a 32×32 rendering at ratio 2.0 laid out as 16×16.
    out.setDevicePixelRatio(source.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawPixmap(0, 0, source);
    // SourceIn keeps the source's alpha and replaces its colour, so each pixel becomes `color` at
    // the source's opacity, and transparent areas stay clear.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRect(QPoint(0, 0), source.size()), color);
    p.end();
    return out;
}

} // namespace

QString themeIconName(const QString& symbol) {
    // A linear search in which the first matching entry wins; an unknown symbol gives an empty
    // string.
    for (const auto& [name, icon] : IconNames)
        if (symbol == QLatin1String(name))
            return QString::fromLatin1(icon);
    return {};
}

QIcon symbolIcon(const QString& symbol, const QColor& color) {
    const QString name = themeIconName(symbol);
    if (name.isEmpty())
        return {};
    prepareIconTheme();
    // The monochrome variant first (as drawn, or as the theme's pre-rendered
    // "-symbolic.symbolic" images), then the full-colour one, tinted the same way.
    const QStringList candidates{name + QStringLiteral("-symbolic"),
                                 name + QStringLiteral("-symbolic.symbolic"), name};
    for (const QString& candidate : candidates) {
        const QIcon themed = QIcon::fromTheme(candidate);
        if (themed.isNull())
            continue;
        QIcon icon;
        // Renderings at ratio 1 and 2 keep the icon sharp on normal and doubled displays at 16
        // logical pixels.
        for (const qreal ratio : {1.0, 2.0}) {
            const QPixmap pixmap = tinted(themed, 16, ratio, color);
            if (!pixmap.isNull())
                icon.addPixmap(pixmap);
        }
        // A theme entry that renders nothing at either ratio is passed over for the next
        // candidate.
        if (!icon.isNull())
            return icon;
    }
    return {};
}

} // namespace SymbolIcons
