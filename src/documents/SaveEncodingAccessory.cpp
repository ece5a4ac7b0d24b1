#include "documents/SaveEncodingAccessory.h"

#include "documents/QuorvelDocumentController.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

SaveEncodingAccessory::SaveEncodingAccessory(StringEncoding::Id current, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SaveEncodingAccessory"));
    auto* label = new QLabel(QStringLiteral("Text encoding"), this);
    popUp_ = new QComboBox(this);
    popUp_->setAccessibleName(QStringLiteral("Text encoding"));
    popUp_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    popUp_->setMaxVisibleItems(20);
    for (const DocumentModeChoice& choice : QuorvelDocumentController::documentModes())
        if (const auto encoding = choice.mode.requestedEncoding())
            popUp_->addItem(choice.title, QVariant::fromValue<qulonglong>(*encoding));
    if (!selectEncoding(current))
        selectEncoding(StringEncoding::UTF8);
    label->setBuddy(popUp_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(label);
    layout->addWidget(popUp_);
    layout->addStretch(1);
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
