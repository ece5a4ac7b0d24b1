/*
 * Keeps the recent-files list as absolute path strings in the defaults store and mirrors each
 * noted file into the desktop's XBEL list. The XBEL list is rewritten by streaming: every token of
 * the existing file is copied, bookmarks for our files are refreshed in place, and missing ones
 * are appended before the root closes. The result replaces the file only through a QSaveFile
 * commit, so a read, parse or write failure leaves the old list.
 */
#include "RecentFiles.h"

#include "Defaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace RecentFiles {

namespace {

const QString BookmarkNamespace =
    QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString MimeNamespace =
    QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
// A desktop list larger than this is left alone rather than rewritten.
constexpr qint64 MaximumListSize = 16 * 1024 * 1024;

// UTC with milliseconds padded to six fractional digits: a time of 12:34:56.789 is written as
// 12:34:56.789000 followed by Z.
QString timestamp() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000Z"));
}

void writeApplication(QXmlStreamWriter& out, const QString& name, const QString& exec, int count,
                      const QString& now) {
    out.writeEmptyElement(BookmarkNamespace, QStringLiteral("application"));
    out.writeAttribute(QStringLiteral("name"), name);
    out.writeAttribute(QStringLiteral("exec"), exec);
    out.writeAttribute(QStringLiteral("modified"), now);
    out.writeAttribute(QStringLiteral("count"), QString::number(count));
}

// Writes a fresh bookmark: added, modified and visited are all set to now, and our application
// gets a count of 1.
void writeBookmark(QXmlStreamWriter& out, const QString& href, const QString& mimeType,
                   const QString& name, const QString& exec, const QString& now) {
    out.writeStartElement(QStringLiteral("bookmark"));
    out.writeAttribute(QStringLiteral("href"), href);
    out.writeAttribute(QStringLiteral("added"), now);
    out.writeAttribute(QStringLiteral("modified"), now);
    out.writeAttribute(QStringLiteral("visited"), now);
    out.writeStartElement(QStringLiteral("info"));
    out.writeStartElement(QStringLiteral("metadata"));
    out.writeAttribute(QStringLiteral("owner"), QStringLiteral("http://freedesktop.org"));
    out.writeEmptyElement(MimeNamespace, QStringLiteral("mime-type"));
    out.writeAttribute(QStringLiteral("type"), mimeType);
    out.writeStartElement(BookmarkNamespace, QStringLiteral("applications"));
    writeApplication(out, name, exec, 1, now);
    out.writeEndElement(); // applications
    out.writeEndElement(); // metadata
    out.writeEndElement(); // info
    out.writeEndElement(); // bookmark
}

} // namespace

// Entries that are not strings, are empty, are relative or repeat an earlier one are skipped, and
// reading stops at Limit, so a damaged store yields a shorter or empty list.
QStringList list(Defaults& defaults) {
    QStringList out;
    for (const QVariant& value : defaults.arrayForKey(DefaultsKey)) {
        if (value.typeId() != QMetaType::QString)
            continue;
        const QString path = value.toString();
        if (!path.isEmpty() && QFileInfo(path).isAbsolute() && !out.contains(path))
            out.append(path);
        if (out.size() == Limit)
            break;
    }
    return out;
}

void noteOpened(Defaults& defaults, const QString& path, const QString& mimeType) {
    noteOpened(defaults, QList<Opened>{{path, mimeType}});
}

void noteOpened(Defaults& defaults, const QList<Opened>& files) {
    // The newest ten, newest first, each once.
    QList<Opened> newest;
    QStringList paths;
    // Walks from the newest end and prepends, so newest keeps the given order with each path at
    // its latest place: [a, b, a, c] gives paths [c, a, b] and newest [b, a, c].
    for (auto file = files.crbegin(); file != files.crend() && newest.size() < Limit; ++file) {
        if (paths.contains(file->path))
            continue;
        paths.append(file->path);
        newest.prepend(*file);
    }
    if (newest.isEmpty())
        return;
    // Older entries follow the new ones, skipping any just noted, and then the list is cut to
    // Limit.
    for (const QString& p : list(defaults))
        if (!paths.contains(p))
            paths.append(p);
    while (paths.size() > Limit)
        paths.removeLast();
    QVariantList values;
    for (const QString& p : paths)
        values.append(p);
    defaults.setObject(DefaultsKey, values);
    // A failure here is ignored; the defaults are already written.
    addToDesktopList(newest, QStringLiteral("Quorvel+"), QStringLiteral("'quorvel %u'"));
}

void clear(Defaults& defaults) {
    defaults.removeObject(DefaultsKey);
}

QString desktopListPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/recently-used.xbel");
}

bool addToDesktopList(const QString& path, const QString& mimeType, const QString& appName,
                      const QString& appExec) {
    return addToDesktopList(QList<Opened>{{path, mimeType}}, appName, appExec);
}

bool addToDesktopList(const QList<Opened>& files, const QString& appName, const QString& appExec) {
    const QString listPath = desktopListPath();
    // Our entries by address, in the order given (the first of a path kept).
    QStringList hrefs;
    QHash<QString, QString> types;
    for (const Opened& file : files) {
        // The bookmark key is the percent-encoded file URL, compared as text with each href read
        // back.
        const QString href = QString::fromUtf8(QUrl::fromLocalFile(file.path).toEncoded());
        if (types.contains(href))
            continue;
        hrefs.append(href);
        types.insert(href, file.mimeType);
    }
    // With nothing to add, the list is left untouched and the call counts as success.
    if (hrefs.isEmpty())
        return true;
    const QString now = timestamp();
    QByteArray existing;
    QFile file(listPath);
    if (file.exists()) {
        // A list over the size limit, or one that cannot be opened, is not rewritten; an empty
        // existing file is replaced by a fresh list.
        if (file.size() > MaximumListSize || !file.open(QIODevice::ReadOnly))
            return false;
        existing = file.readAll();
        file.close();
    }

    QByteArray output;
    QXmlStreamWriter out(&output);
    out.setAutoFormatting(true);
    out.writeNamespace(BookmarkNamespace, QStringLiteral("bookmark"));
    out.writeNamespace(MimeNamespace, QStringLiteral("mime"));
    QSet<QString> found;
    if (existing.isEmpty()) {
        out.writeStartDocument();
        out.writeStartElement(QStringLiteral("xbel"));
        out.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        for (const QString& href : std::as_const(hrefs))
            writeBookmark(out, href, types.value(href), appName, appExec, now);
        out.writeEndElement();
        out.writeEndDocument();
    } else {
        // Copy the list as it is; refresh our entries, or add them at the end.
        QXmlStreamReader in(existing);
        // The root element is at depth 1, so top-level bookmarks are at depth 2.
        int depth = 0;
        bool inOurs = false;
        while (!in.atEnd()) {
            const QXmlStreamReader::TokenType token = in.readNext();
            if (in.hasError())
                return false;
            if (token == QXmlStreamReader::StartElement) {
                ++depth;
                const QString href = in.attributes().value(QStringLiteral("href")).toString();
                // Only the first top-level bookmark with one of our hrefs is refreshed; a repeat
                // is copied as it stands.
                if (depth == 2 && in.name() == u"bookmark" && types.contains(href) &&
                    !found.contains(href)) {
                    found.insert(href);
                    inOurs = true;
                    // The element is rewritten instead of copied so that modified and visited
                    // become now, while added and the other attributes stay. The continue keeps
                    // writeCurrentToken from writing the element a second time.
                    out.writeStartElement(QStringLiteral("bookmark"));
                    for (const QXmlStreamAttribute& a : in.attributes()) {
                        const bool stamp = a.name() == u"modified" || a.name() == u"visited";
                        out.writeAttribute(a.qualifiedName().toString(),
                                           stamp ? now : a.value().toString());
                    }
                    continue;
                }
                if (inOurs && in.name() == u"application" &&
                    in.attributes().value(QStringLiteral("name")) == appName) {
                    // The count grows by one: "3" becomes 4, and a missing or non-numeric count
                    // reads as 0 and becomes 1.
                    const int count = in.attributes().value(QStringLiteral("count")).toInt() + 1;
                    writeApplication(out, appName, appExec, count, now);
                    // skipCurrentElement consumes the old element through its end, so that end
                    // never reaches the EndElement branch and depth is lowered here instead.
                    in.skipCurrentElement();
                    --depth;
                    continue;
                }
            } else if (token == QXmlStreamReader::EndElement) {
                if (depth == 2)
                    inOurs = false;
                // Just before the root closes, bookmarks not found in the file are written, so
                // they land inside the root in the order given.
                if (depth == 1)
                    for (const QString& href : std::as_const(hrefs))
                        if (!found.contains(href))
                            writeBookmark(out, href, types.value(href), appName, appExec, now);
                --depth;
            }
            // Every other token, including end elements, is copied unchanged.
            out.writeCurrentToken(in);
        }
        if (in.hasError())
            return false;
    }

    // The data folder may not exist yet on a fresh account.
    QDir().mkpath(QFileInfo(listPath).path());
    QSaveFile save(listPath);
    if (!save.open(QIODevice::WriteOnly))
        return false;
    save.write(output);
    return save.commit();
}

} // namespace RecentFiles
