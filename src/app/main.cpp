#include "AppDelegate.h"
#include "PreferenceImport.h"
#include "documents/QuorvelDocument.h"

#include "platform/Appearance.h"
#include "platform/Defaults.h"
#include "platform/SingleInstance.h"
#include "platform/SymbolIcons.h"
#include "platform/TerminationSignal.h"
#include "syntax/SyntaxBridge.h"
#include "themes/ThemeStore.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLockFile>
#include <QSessionManager>

#include <cstdio>

namespace {
// Every argument names a file to open ("--" ends the options Qt left over).
QStringList fileArguments() {
    QStringList files;
    bool optionsEnded = false;
    for (const QString& argument : QApplication::arguments().mid(1)) {
        if (!optionsEnded && argument == u"--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && argument.startsWith(u'-'))
            continue;
        files.append(argument);
    }
    return files;
}

// The token the desktop gave this launch for raising a window, if any.
QString activationToken() {
    QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (token.isEmpty())
        token = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    return token;
}
} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel+"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvel+"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("ved.evorodazevi.Quorvel"));
    SymbolIcons::prepareIconTheme();
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("ved.evorodazevi.Quorvel"),
                                                 QIcon(QStringLiteral(":/icons/quorvel.svg"))));

    QStringList files = fileArguments();
    for (QString& file : files)
        file = QDir::cleanPath(QFileInfo(file).absoluteFilePath());

    // A second launch on this display hands its files to the running instance.
    SingleInstance instance;
    switch (instance.start()) {
    case SingleInstance::Role::Secondary:
        if (SingleInstance::sendRequest(instance.socketPath(), {files, activationToken()}))
            return 0;
        std::fprintf(stderr, "Quorvel+ is running but did not answer; try again.\n");
        return 1;
    case SingleInstance::Role::Primary:
    case SingleInstance::Role::Failed:
        break;
    }
    // Instances on other displays share the settings: only the one holding the
    // session lock stores and restores the session.
    const QString settingsFolder = QFileInfo(Defaults::standardFilePath()).absolutePath();
    QDir().mkpath(settingsFolder);
    QLockFile sessionLock(settingsFolder + QStringLiteral("/session.lock"));
    const bool ownsSession = sessionLock.tryLock(0);

    Defaults& defaults = Defaults::standard();
    PreferenceImport::importSandboxPreferences(defaults);
    Appearance::applyToApplication(ThemeStore::currentTheme().isLight);

    // A long file's window shows while the rest of its text comes in.
    QuorvelDocument::setReadsLongTextsInSlices(true);
    AppDelegate delegate;
    delegate.setSessionEnabled(ownsSession);
    delegate.buildMainMenu();
    QObject::connect(&instance, &SingleInstance::requestReceived, &delegate,
                     [&delegate](const SingleInstance::Request& request) {
                         delegate.openFilesFromAnotherLaunch(request.files,
                                                             request.activationToken);
                     });
    TerminationSignal termination;
    QObject::connect(&termination, &TerminationSignal::received, &delegate,
                     [&delegate](int) { delegate.terminateWithoutQuestions(); });
    QObject::connect(
        &app, &QGuiApplication::commitDataRequest, &delegate,
        [&delegate](QSessionManager& manager) { delegate.commitDataRequest(manager); });

    delegate.applicationDidFinishLaunching(files);
    const int status = QApplication::exec();
    // Script colouring ends while the application still exists: no answer can
    // be posted to it while it is being torn down, and a call in progress is
    // stopped rather than waited for.
    shutDownSyntaxQueue();
    return status;
}
