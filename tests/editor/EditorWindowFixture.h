#pragma once

#include "documents/DocumentReading.h"
#include "editor/EditorController.h"
#include "editor/PlainTextLayout.h"
#include "themes/ColorWell.h"

#include <QApplication>
#include <QColorDialog>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

// How the window's document is laid out: Qt's layout of rich text, or the
// layout of what is looked at that texts which are not rich get.
enum class TextLayoutKind { rich, plain };

// A document of plain characters in the default attributes, shown in a real
// editor window of 1000 × 700 that is the active window.
inline void showInEditorWindow(const QString& text, const QString& title,
                               std::unique_ptr<QTextDocument>& document,
                               std::unique_ptr<EditorController>& controller,
                               TextLayoutKind layout = TextLayoutKind::rich) {
    controller.reset();
    document = std::make_unique<QTextDocument>();
    document->setPlainText(text);
    QTextCursor all(document.get());
    all.select(QTextCursor::Document);
    all.setCharFormat(defaultTextAttributes());
    document->clearUndoRedoStacks();
    if (layout == TextLayoutKind::plain)
        PlainTextLayout::install(document.get());
    controller = std::make_unique<EditorController>(document.get(), title);
    controller->window()->resize(1000, 700);
    controller->window()->show();
    QApplication::setActiveWindow(controller->window());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
}

// Picks `color` in the window's highlight well, as the user does: the well's
// colour dialog is opened and accepted with that colour.
inline void pickHighlightColor(EditorController& controller, const QColor& color) {
    ColorWell* well = controller.highlightWell();
    ASSERT_TRUE(well);
    well->click();
    QColorDialog* dialog = well->colorDialog();
    ASSERT_TRUE(dialog);
    dialog->setCurrentColor(color);
    dialog->accept();
}
