#pragma once

#include "support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

// A temporary folder on another file system than the test home: /dev/shm, the
// memory file system of Linux. Tests that need one skip when it is missing.
class OtherVolume {
public:
    OtherVolume()
        : dir_(QStringLiteral("/dev/shm/quorvel-test-XXXXXX")) {
        usable_ = dir_.isValid() && deviceOf(dir_.path()) != deviceOf(testHome());
    }
    bool usable() const { return usable_; }
    QString path() const { return dir_.path(); }

    static dev_t deviceOf(const QString& path) {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : dev_t(-1);
    }

private:
    QTemporaryDir dir_;
    bool usable_ = false;
};
