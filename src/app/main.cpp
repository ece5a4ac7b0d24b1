#include "AppDelegate.h"
#include "PreferenceImport.h"

#include "platform/Appearance.h"
#include "platform/Defaults.h"
#include "syntax/SyntaxBridge.h"
#include "themes/ThemeStore.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel+"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvel+"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("ved.evorodazevi.Quorvel"));

    Defaults& defaults = Defaults::standard();
    PreferenceImport::importSandboxPreferences(defaults);
    Appearance::applyToApplication(ThemeStore::currentTheme().isLight);

    AppDelegate delegate;
    delegate.buildMainMenu();
    // Every argument names a file to open ("--" ends the options Qt left over).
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
    delegate.applicationDidFinishLaunching(files);
    const int status = QApplication::exec();
    // Script colouring ends while the application still exists: no answer can
    // be posted to it while it is being torn down, and a call in progress is
    // stopped rather than waited for.
    shutDownSyntaxQueue();
    return status;
}
