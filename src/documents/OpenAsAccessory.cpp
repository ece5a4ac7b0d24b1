/*
 * Builds the Open panel's "Open as" row. makeAccessoryPopUpRow lays out a label and a pop-up
 * inside a given widget, and the constructor fills that pop-up with the mode titles in list order.
 * As a result, an item's index is its position in the modes list.
 */
#include "documents/OpenAsAccessory.h"

#include "documents/QuorvelDocumentController.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

QComboBox* makeAccessoryPopUpRow(QWidget* row, const QString& title) {
    auto* label = new QLabel(title, row);
    auto* popUp = new QComboBox(row);
    popUp->setAccessibleName(title);
    popUp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    popUp->setMaxVisibleItems(20);
    label->setBuddy(popUp);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(label);
    layout->addWidget(popUp);
    layout->addStretch(1);
    return popUp;
}

OpenAsAccessory::OpenAsAccessory(const QList<DocumentModeChoice>& modes, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("OpenAsAccessory"));
    popUp_ = makeAccessoryPopUpRow(this, QStringLiteral("Open as"));
    for (const DocumentModeChoice& choice : modes)
        popUp_->addItem(choice.title);
    // With no modes, index -1 leaves nothing selected.
    popUp_->setCurrentIndex(modes.isEmpty() ? -1 : 0);
    resize(sizeHint());
}
