/*
 * Shows console output read-only and copies it with continued rows joined. selectedOutput() walks
 * the blocks the selection touches and puts a newline only before blocks that start a new line,
 * and createMimeDataFromSelection() copies that text.
 */
#include "OutputView.h"

#include "ConsoleOutput.h"

#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>

OutputView::OutputView(QWidget* parent)
    : QPlainTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

QString OutputView::selectedOutput() const {
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return {};
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    QString text;
    for (QTextBlock block = document()->findBlock(start); block.isValid(); block = block.next()) {
        if (block.position() > end)
            break;
        // The first block never gets a newline. A continuation block joins the previous row.
        if (block.position() > start && !ConsoleOutput::isContinuation(block))
            text.append(u'\n');
        const int from = std::max(start - block.position(), 0);
        // length() - 1 leaves out the block separator. A selection from 5 to 20 over a block at 0
        // of length 11 takes units 5 to 10.
        const int to = std::min(end - block.position(), block.length() - 1);
        if (to > from)
            text.append(block.text().mid(from, to - from));
    }
    return text;
}

void OutputView::scrollToEnd() {
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

QMimeData* OutputView::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    data->setText(selectedOutput());
    return data;
}
