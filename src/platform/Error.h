#pragma once

#include <QString>

#include <QStringList>

#include <functional>
#include <memory>

// An error value as operations report it: a domain and code, the text shown to
// the user, an optional recovery suggestion and an optional underlying error.
// An error may offer ways out: the buttons its alert shows instead of "OK",
// and what choosing one of them does.
class Error {
public:
    static inline const QString CocoaDomain = QStringLiteral("NSCocoaErrorDomain");
    // Errors whose code is an errno value.
    static inline const QString PosixDomain = QStringLiteral("NSPOSIXErrorDomain");

    Error() = default;
    Error(QString domain, int code, QString localizedDescription, QString recoverySuggestion = {});

    const QString& domain() const { return domain_; }
    int code() const { return code_; }
    const QString& localizedDescription() const { return description_; }
    const QString& recoverySuggestion() const { return recovery_; }
    const Error* underlyingError() const { return underlying_.get(); }

    Error& setUnderlyingError(const Error& underlying);

    const QStringList& recoveryOptions() const { return recoveryOptions_; }
    // `attempter` is called with the index of the option the user chose.
    Error& setRecoveryOptions(QStringList options, std::function<void(int option)> attempter);
    void attemptRecovery(int option) const;
    bool isNull() const { return domain_.isEmpty() && code_ == 0 && description_.isEmpty(); }

    Error(const Error& other);
    Error& operator=(const Error& other);
    Error(Error&&) noexcept = default;
    Error& operator=(Error&&) noexcept = default;

private:
    QString domain_;
    int code_ = 0;
    QString description_;
    QString recovery_;
    std::unique_ptr<Error> underlying_;
    QStringList recoveryOptions_;
    std::function<void(int)> recoveryAttempter_;
};

// Codes of Error::CocoaDomain that the program reports for files.
namespace CocoaError {
enum Code : int {
    NoSuchFile = 4,
    ReadUnknown = 256,
    ReadNoPermission = 257,
    ReadCorruptFile = 259,
    ReadNoSuchFile = 260,
    ReadInapplicableStringEncoding = 261,
    ReadUnsupportedScheme = 262,
    ReadTooLarge = 263,
    WriteUnknown = 512,
    WriteNoPermission = 513,
    WriteInvalidFileName = 514,
    WriteFileExists = 516,
    WriteInapplicableStringEncoding = 517,
    WriteUnsupportedScheme = 518,
    WriteOutOfSpace = 640,
    WriteVolumeReadOnly = 642,
    FeatureUnsupported = 3328,
    PropertyListReadCorrupt = 3840,
    CoderInvalidValue = 4866,
};
} // namespace CocoaError
