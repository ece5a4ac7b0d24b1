/*
 * Supplies the real open and save panels as non-native QFileDialogs shown with open(), so each run
 * returns at once and reports through its completion when the dialog finishes. Both panels take
 * their starting folder from the request, then from the last folder accepted, then from home. An
 * accepted panel records its folder for the next one. A test double can replace the dialogs
 * through install, which current consults on every call.
 */
#include "Panels.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QPointer>
#include <QStandardPaths>

namespace {
// The installed Panels, not owned; nullptr means the built-in dialogs.
Panels* installed = nullptr;

QString& lastDirectory() {
    static QString dir;
    return dir;
}

// A requested path that is not an existing directory falls through, as does a remembered folder
// that has since gone.
QString startDirectory(const QString& requested) {
    if (!requested.isEmpty() && QFileInfo(requested).isDir())
        return requested;
    if (!lastDirectory().isEmpty() && QFileInfo(lastDirectory()).isDir())
        return lastDirectory();
    return QDir::homePath();
}

// Builds a dialog filter string: displayName "Rich Text" with extension "rtf" gives "Rich Text
// (*.rtf)", and an empty extension gives "Rich Text (*)".
QString filterFor(const SavePanelFileType& type) {
    const QString pattern =
        type.extension.isEmpty() ? QStringLiteral("*") : QStringLiteral("*.") + type.extension;
    return type.displayName + QStringLiteral(" (") + pattern + u')';
}
void addAccessory(QFileDialog* dialog, QWidget* accessory) {
    if (!accessory)
        return;
    // The non-native dialog lays itself out on a grid: the accessory becomes
    // a full-width row under the file type row.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
        grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
    else
        accessory->setParent(dialog);
}
} // namespace

// Created on first use and kept for the rest of the process.
Panels& Panels::current() {
    static DialogPanels dialogs;
    return installed ? *installed : dialogs;
}

void Panels::install(Panels* panels) {
    installed = panels;
}

// Only local files whose name has no suffix change: "/tmp/notes" with extension "rtf" becomes
// "/tmp/notes.rtf", while "/tmp/notes.txt" is kept.
QUrl Panels::withTypeExtension(const QUrl& url, const SavePanelFileType& type) {
    if (!url.isLocalFile() || type.extension.isEmpty())
        return url;
    const QFileInfo info(url.toLocalFile());
    if (!info.suffix().isEmpty())
        return url;
    return QUrl::fromLocalFile(info.filePath() + u'.' + type.extension);
}

void DialogPanels::runOpenPanel(const OpenPanelRequest& request,
                                std::function<void(const OpenPanelResult&)> completion) {
    // Parented to the request's window, or to none; the dialog deletes itself after reporting.
    auto* dialog = new QFileDialog(request.window);
    // Non-native, so its layout is a grid that addAccessory can extend.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setWindowTitle(request.title.isEmpty() ? QStringLiteral("Open") : request.title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (request.choosesDirectories) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog->setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                            : QFileDialog::ExistingFile);
    }
    if (!request.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, request.prompt);
    dialog->setDirectory(startDirectory(request.directory));
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);
    addAccessory(dialog, request.accessoryView);
    dialog->setWindowModality(request.window ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, completion = std::move(completion)](int code) {
                         OpenPanelResult result;
                         result.accepted = code == QDialog::Accepted;
                         if (result.accepted) {
                             // The urls and the folder are read only on acceptance, so a cancelled
                             // panel leaves the remembered folder alone.
                             result.urls = dialog->selectedUrls();
                             lastDirectory() = dialog->directory().absolutePath();
                         }
                         // The accessory is still alive here; it goes with the dialog.
                         if (completion)
                             completion(result);
                         dialog->deleteLater();
                     });
    // open() does not block; the caller learns the outcome only through the completion.
    dialog->open();
}

void DialogPanels::runSavePanel(const SavePanelRequest& request,
                                std::function<void(const SavePanelResult&)> completion) {
    auto* dialog = new QFileDialog(request.window);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setWindowTitle(request.title.isEmpty() ? QStringLiteral("Save As") : request.title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDirectory(startDirectory(request.directory));
    QStringList filters;
    for (const SavePanelFileType& type : request.fileTypes)
        filters.append(filterFor(type));
    // A copy of the types goes into the lambdas, which outlive the request.
    const QList<SavePanelFileType> types = request.fileTypes;
    if (!filters.isEmpty()) {
        dialog->setNameFilters(filters);
        // An out-of-range preselection is clamped: 5 with three types selects the last type, and
        // -1 selects the first.
        const int selected = qBound(0, request.selectedFileType, int(filters.size()) - 1);
        dialog->selectNameFilter(filters[selected]);
        dialog->setDefaultSuffix(types[selected].extension);
        // The chosen format decides the extension a bare name receives, before
        // the dialog's own question about replacing an existing file.
        QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                         [dialog, filters, types](const QString& filter) {
                             // Filters are matched by their text, so the index lines up with
                             // fileTypes.
                             const int index = int(filters.indexOf(filter));
                             if (index >= 0)
                                 dialog->setDefaultSuffix(types[index].extension);
                         });
    }
    if (!request.nameFieldValue.isEmpty())
        dialog->selectFile(request.nameFieldValue);
    addAccessory(dialog, request.accessoryView);
    dialog->setWindowModality(request.window ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, filters, types, completion = std::move(completion)](int code) {
                         SavePanelResult result;
                         result.accepted = code == QDialog::Accepted;
                         // An accepted dialog with no selected url is reported as not accepted.
                         if (result.accepted && !dialog->selectedUrls().isEmpty()) {
                             // This is -1 when the chosen filter is not one built here, and then
                             // the url is left untouched.
                             result.fileType = int(filters.indexOf(dialog->selectedNameFilter()));
                             result.url = dialog->selectedUrls().first();
                             if (result.fileType >= 0)
                                 result.url = withTypeExtension(result.url, types[result.fileType]);
                             lastDirectory() = dialog->directory().absolutePath();
                         } else {
                             result.accepted = false;
                         }
                         if (completion)
                             completion(result);
                         dialog->deleteLater();
                     });
    dialog->open();
}
