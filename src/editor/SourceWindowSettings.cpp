#include "SourceWindowSettings.h"

#include "documents/DocumentTailLoader.h"

#include "TextPaintDevice.h"

#include "CodeEditing.h"
#include "EditorSession.h"
#include "EditorTextView.h"
#include "SourceSettings.h"

#include <QFontMetricsF>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

SourceWindowSettings::SourceWindowSettings(EditorSession& session, EditorTextView* view,
                                           const CodeEditing& editing, QObject* parent)
    : QObject(parent)
    , session_(session)
    , view_(view)
    , editing_(editing) {
    connect(&SourceSettings::notifier(), &SourceSettings::changed, this,
            &SourceWindowSettings::apply);
}

bool SourceWindowSettings::isSource() const {
    return view_ && editing_.isActive();
}

void SourceWindowSettings::apply() {
    if (!isSource())
        return;
    applyFont();
    applyWrapping();
    applyTabWidth();
}

void SourceWindowSettings::textReplaced() {
    appliedFont_.reset();
    apply();
}

void SourceWindowSettings::applyFont() {
    if (!SourceSettings::hasFont())
        return;
    const QFont font = SourceSettings::font();
    if (appliedFont_ == font)
        return;
    QTextCharFormat change;
    change.setFontFamilies(font.families());
    if (font.pixelSize() > 0)
        change.setProperty(QTextFormat::FontPixelSize, font.pixelSize());
    else
        change.setFontPointSize(font.pointSizeF());

    // A text read since the choice was made was read in the font: the whole
    // text need not be gone through again (a million lines take seconds).
    const bool first = !appliedFont_;
    appliedFont_ = font;
    if (!first || !startsInFont(font))
        changeWholeText(change);

    QTextCharFormat typing = view_->currentCharFormat();
    typing.merge(change);
    view_->setCurrentCharFormat(typing);
    Q_EMIT fontApplied();
}

void SourceWindowSettings::changeWholeText(const QTextCharFormat& change) {
    // Not an edit of the file: the edited state stays, and a text without
    // history gets no undo step (switching undo off and on again clears
    // only a history that is empty anyway).
    QTextDocument* text = session_.text();
    DocumentTailLoader::finish(*text); // the whole text, not what is in so far
    const bool wasModified = text->isModified();
    const bool hasHistory = text->isUndoAvailable() || text->isRedoAvailable();
    if (!hasHistory)
        text->setUndoRedoEnabled(false);
    QTextCursor all(text);
    all.select(QTextCursor::Document);
    all.mergeCharFormat(change);
    all.mergeBlockCharFormat(change); // the height of empty lines
    if (!hasHistory)
        text->setUndoRedoEnabled(true);
    if (!wasModified)
        text->setModified(false);
}

QFont SourceWindowSettings::startFont() const {
    QTextCursor start(session_.text());
    start.movePosition(QTextCursor::NextCharacter);
    return start.charFormat().font();
}

bool SourceWindowSettings::startsInFont(const QFont& font) const {
    const QFont has = startFont();
    const auto size = [](const QFont& f) {
        return f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF();
    };
    return has.families().value(0) == font.families().value(0) && size(has) == size(font);
}

void SourceWindowSettings::applyWrapping() {
    const std::optional<bool> wrapping = SourceSettings::wrapping();
    if (!wrapping || wrapping == appliedWrapping_)
        return;
    appliedWrapping_ = wrapping;
    Q_EMIT wrappingChosen(*wrapping);
}

SourceWindowSettings::TabWidthInputs SourceWindowSettings::tabWidthInputs() const {
    return {session_.language(), startFont()};
}

void SourceWindowSettings::followTabWidth() {
    if (isSource() && tabWidthSetFor_ != tabWidthInputs())
        applyTabWidth();
}

void SourceWindowSettings::applyTabWidth() {
    if (!isSource())
        return;
    EditorTextView* view = view_;
    tabWidthSetFor_ = tabWidthInputs();
    // The width of the text's own font where it starts.
    const double distance = editing_.indentation().width *
                            QFontMetricsF(tabWidthSetFor_->font, TextPaintDevice::pointsAsPixels())
                                .horizontalAdvance(u' ');
    if (distance > 0 && std::abs(view->tabStopDistance() - distance) > 0.01)
        view->setTabStopDistance(distance);
}
