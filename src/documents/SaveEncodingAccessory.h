#pragma once

#include "documents/StringEncoding.h"

#include <QWidget>

#include <optional>

class QComboBox;

// The Save panel's "Text encoding" row for plain-text documents: the
// encodings of the Open panel's list, in its order, the document's own chosen.
class SaveEncodingAccessory : public QWidget {
    Q_OBJECT
public:
    explicit SaveEncodingAccessory(StringEncoding::Id current, QWidget* parent = nullptr);

    QComboBox* popUp() const { return popUp_; }
    std::optional<StringEncoding::Id> selectedEncoding() const;
    // Chooses `encoding`; false when the list does not hold it.
    bool selectEncoding(StringEncoding::Id encoding);

private:
    QComboBox* popUp_;
};
