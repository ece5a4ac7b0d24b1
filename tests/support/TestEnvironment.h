#pragma once

#include <gtest/gtest.h>

#include <QString>

// The temporary folder that stands in for HOME during the test run; the XDG
// folders lie inside it.
QString testHome();

// Base fixture: every test starts with empty user defaults and an empty home.
class QuorvelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs the event loop until `predicate` holds or `ms` pass.
    static bool waitUntil(const std::function<bool()>& predicate, int ms = 5000);
    // Writes `bytes` to `relativePath` under the test home and returns the full path.
    static QString writeFile(const QString& relativePath, const QByteArray& bytes);
};
