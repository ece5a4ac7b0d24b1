#pragma once

#include <QPlainTextEdit>

// The console's read-only output area. A long line shown in several blocks
// (see ConsoleOutput) is copied as the one line it was.
class OutputView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit OutputView(QWidget* parent = nullptr);

    // The selected text with continued rows joined to their lines.
    QString selectedOutput() const;
    void scrollToEnd();

protected:
    QMimeData* createMimeDataFromSelection() const override;
};
