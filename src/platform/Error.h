#pragma once

#include <QString>

#include <memory>

// An error value as operations report it: a domain and code, the text shown to
// the user, an optional recovery suggestion and an optional underlying error.
class Error {
public:
    static inline const QString CocoaDomain = QStringLiteral("NSCocoaErrorDomain");

    Error() = default;
    Error(QString domain, int code, QString localizedDescription, QString recoverySuggestion = {});

    const QString& domain() const { return domain_; }
    int code() const { return code_; }
    const QString& localizedDescription() const { return description_; }
    const QString& recoverySuggestion() const { return recovery_; }
    const Error* underlyingError() const { return underlying_.get(); }

    Error& setUnderlyingError(const Error& underlying);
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
};
