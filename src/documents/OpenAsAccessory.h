#pragma once

#include <QWidget>

class QComboBox;
struct DocumentModeChoice;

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
