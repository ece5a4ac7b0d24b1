#include "Alerts.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {
Alerts* installed = nullptr;
} // namespace

Alerts& Alerts::current() {
    static DialogAlerts dialogs;
    return installed ? *installed : dialogs;
}

void Alerts::install(Alerts* alerts) {
    installed = alerts;
}

void Alerts::presentError(const Error& error, QWidget* window, std::function<void()> completion) {
    AlertRequest request;
    request.messageText = error.localizedDescription();
    request.informativeText = error.recoverySuggestion();
    request.style = AlertStyle::Critical;
    request.window = window;
    // The error's ways out are the buttons; the chosen one is tried before the
    // completion runs.
    request.buttons = error.recoveryOptions();
    runAlert(request, [error, completion = std::move(completion)](int button) {
        error.attemptRecovery(button);
        if (completion)
            completion();
    });
}

void DialogAlerts::runAlert(const AlertRequest& request, std::function<void(int)> completion) {
    auto* box = new QMessageBox(request.window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Alerts name files, folders, projects and themes: whatever a name holds
    // is shown as it is, never taken for markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(request.messageText);
    box->setInformativeText(request.informativeText);
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    switch (request.style) {
    case AlertStyle::Informational:
        box->setIcon(QMessageBox::Information);
        break;
    case AlertStyle::Warning:
        box->setIcon(QMessageBox::Warning);
        break;
    case AlertStyle::Critical:
        box->setIcon(QMessageBox::Critical);
        break;
    }
    const QStringList titles =
        request.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : request.buttons;
    QList<QAbstractButton*> buttons;
    for (int i = 0; i < titles.size(); ++i) {
        // The first button is the default; a "Cancel" button answers Escape.
        const auto role = titles[i] == QStringLiteral("Cancel") ? QMessageBox::RejectRole
                          : i == 0                              ? QMessageBox::AcceptRole
                                                                : QMessageBox::ActionRole;
        buttons.append(box->addButton(titles[i], role));
        if (role == QMessageBox::RejectRole)
            box->setEscapeButton(buttons.last());
    }
    box->setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    if (request.accessoryView) {
        // The box lays itself out on a grid that ends with its buttons: the
        // accessory goes in a row of its own above them, under the text.
        auto* grid = qobject_cast<QGridLayout*>(box->layout());
        auto* buttonBox = box->findChild<QDialogButtonBox*>();
        if (grid && buttonBox) {
            grid->removeWidget(buttonBox);
            const int row = grid->rowCount();
            grid->addWidget(request.accessoryView, row, grid->columnCount() - 1, 1, 1);
            grid->addWidget(buttonBox, row + 1, 0, 1, grid->columnCount());
        } else {
            request.accessoryView->setParent(box);
        }
        box->setFocusProxy(request.accessoryView);
    }
    box->setWindowModality(request.window ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, buttons, completion = std::move(completion)](int) {
                         const int index = buttons.indexOf(box->clickedButton());
                         if (completion)
                             completion(index < 0 ? int(buttons.size()) - 1 : index);
                     });
    box->open();
    if (request.accessoryView)
        request.accessoryView->setFocus();
}
