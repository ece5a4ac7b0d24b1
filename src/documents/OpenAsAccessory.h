#pragma once

#include <QWidget>

class QComboBox;
struct DocumentModeChoice;

// Gives `row` a panel accessory's layout: a label titled `title` and a
// pop-up named after it; returns the pop-up.
QComboBox* makeAccessoryPopUpRow(QWidget* row, const QString& title);

// The Open panel's "Open as" row: a label and a pop-up of the opening modes,
// the first (Automatic) selected.
class OpenAsAccessory : public QWidget {
    Q_OBJECT
public:
    explicit OpenAsAccessory(const QList<DocumentModeChoice>& modes, QWidget* parent = nullptr);

    QComboBox* popUp() const { return popUp_; }

private:
    QComboBox* popUp_;
};
