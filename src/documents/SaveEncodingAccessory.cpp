/*
 * Builds the Save panel's encoding row: a pop-up filled from the document modes that request an
 * encoding, each item carrying that encoding's id as a qulonglong. The constructor selects the
 * given encoding, else UTF-8, and selectedEncoding and selectEncoding convert between that item
 * data and StringEncoding::Id.
 */
#include "documents/SaveEncodingAccessory.h"

#include "documents/OpenAsAccessory.h"
#include "documents/QuorvelDocumentController.h"

#include <QComboBox>

SaveEncodingAccessory::SaveEncodingAccessory(StringEncoding::Id current, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SaveEncodingAccessory"));
    popUp_ = makeAccessoryPopUpRow(this, QStringLiteral("Text encoding"));
    for (const DocumentModeChoice& choice : QuorvelDocumentController::documentModes())
        if (const auto encoding = choice.mode.requestedEncoding())
            popUp_->addItem(choice.title, QVariant::fromValue<qulonglong>(*encoding));
    // If UTF-8 is missing too, the first item added stays current, because a combo box selects its
    // first item when it gets one.
    if (!selectEncoding(current))
        selectEncoding(StringEncoding::UTF8);
    resize(sizeHint());
}

std::optional<StringEncoding::Id> SaveEncodingAccessory::selectedEncoding() const {
    if (popUp_->currentIndex() < 0)
        return std::nullopt;
    return StringEncoding::Id(popUp_->currentData().toULongLong());
}

bool SaveEncodingAccessory::selectEncoding(StringEncoding::Id encoding) {
    const int index = popUp_->findData(QVariant::fromValue<qulonglong>(encoding));
    if (index < 0)
        return false;
    popUp_->setCurrentIndex(index);
    return true;
}
