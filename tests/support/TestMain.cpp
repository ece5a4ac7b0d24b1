// Test entry: isolates every run from the user's real settings, trash and
// projects by pointing HOME and the XDG folders at a fresh temporary folder,
// then starts a QApplication on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QUORVEL_TEST_ASAN)
// JavaScriptCore keeps a few small allocations of its own past the release of a
// context, where the leak checker cannot see them (a bare context that runs
// highlight.js shows the same); they are not the editor's. Any test program may
// run the engine through an editor window.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libjavascriptcoregtk-4.1.so\n";
}
#endif

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/quorvel-test-XXXXXX"));
    if (!home.isValid())
        return 2;
    const QString root = home.path();
    auto setDir = [&](const char* name, const QString& sub) {
        const QString path = sub.isEmpty() ? root : root + u'/' + sub;
        QDir().mkpath(path);
        qputenv(name, path.toUtf8());
    };
    setDir("HOME", {});
    setDir("XDG_CONFIG_HOME", QStringLiteral(".xdg-config"));
    setDir("XDG_DATA_HOME", QStringLiteral(".xdg-data"));
    setDir("XDG_CACHE_HOME", QStringLiteral(".xdg-cache"));
    setDir("XDG_STATE_HOME", QStringLiteral(".xdg-state"));
    setDir("XDG_RUNTIME_DIR", QStringLiteral(".xdg-runtime"));
    QFile::setPermissions(root + QStringLiteral("/.xdg-runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
