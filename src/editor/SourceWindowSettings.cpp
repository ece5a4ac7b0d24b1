#include "SourceWindowSettings.h"

#include "documents/DocumentTailLoader.h"

#include "TextPaintDevice.h"

#include "CodeEditing.h"
#include "EditorController.h"
#include "EditorTextView.h"
#include "HighlightScheduler.h"
#include "SourceSettings.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

SourceWindowSettings::SourceWindowSettings(EditorController& controller)
    : QObject(&controller)
    , controller_(controller) {
    connect(&SourceSettings::notifier(), &SourceSettings::changed, this,
            &SourceWindowSettings::apply);
}

bool SourceWindowSettings::isSource() const {
    const CodeEditing* editing = controller_.codeEditing();
    return controller_.textView() && editing && editing->isActive();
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

    EditorTextView* view = controller_.textView();
    QTextCharFormat typing = view->currentCharFormat();
    typing.merge(change);
    view->setCurrentCharFormat(typing);
    controller_.updateStatus();
}

void SourceWindowSettings::changeWholeText(const QTextCharFormat& change) {
    // Not an edit of the file: the edited state stays, and a text without
    // history gets no undo step (switching undo off and on again clears
    // only a history that is empty anyway).
    QTextDocument* text = controller_.text();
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
    QTextCursor start(controller_.text());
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
    if (QCheckBox* box = controller_.wrap())
        box->setChecked(*wrapping); // the box applies it
}

SourceWindowSettings::TabWidthInputs SourceWindowSettings::tabWidthInputs() const {
    const HighlightScheduler* scheduler = controller_.highlightScheduler();
    return {scheduler ? scheduler->language() : QString(), startFont()};
}

void SourceWindowSettings::followTabWidth() {
    if (isSource() && tabWidthSetFor_ != tabWidthInputs())
        applyTabWidth();
}

void SourceWindowSettings::applyTabWidth() {
    if (!isSource())
        return;
    EditorTextView* view = controller_.textView();
    tabWidthSetFor_ = tabWidthInputs();
    // The width of the text's own font where it starts.
    const double distance = controller_.codeEditing()->indentation().width *
                            QFontMetricsF(tabWidthSetFor_->font, TextPaintDevice::pointsAsPixels())
                                .horizontalAdvance(u' ');
    if (distance > 0 && std::abs(view->tabStopDistance() - distance) > 0.01)
        view->setTabStopDistance(distance);
}
