#include "documents/OpenAsAccessory.h"

#include "documents/QuorvelDocumentController.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

OpenAsAccessory::OpenAsAccessory(const QList<DocumentModeChoice>& modes, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("OpenAsAccessory"));
    auto* label = new QLabel(QStringLiteral("Open as"), this);
    popUp_ = new QComboBox(this);
    popUp_->setAccessibleName(QStringLiteral("Open as"));
    popUp_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    popUp_->setMaxVisibleItems(20);
    for (const DocumentModeChoice& choice : modes)
        popUp_->addItem(choice.title);
    popUp_->setCurrentIndex(modes.isEmpty() ? -1 : 0);
    label->setBuddy(popUp_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(label);
    layout->addWidget(popUp_);
    layout->addStretch(1);
    resize(sizeHint());
}
