/*
 * Builds and copies error values. The copy constructor copies the whole chain of underlying
 * errors, so each Error owns a chain of its own, and copy assignment reuses that constructor
 * through a temporary that is then moved in.
 */
#include "Error.h"

Error::Error(QString domain, int code, QString localizedDescription, QString recoverySuggestion)
    : domain_(std::move(domain))
    , code_(code)
    , description_(std::move(localizedDescription))
    , recovery_(std::move(recoverySuggestion)) {
}

Error::Error(const Error& other)
    : domain_(other.domain_)
    , code_(other.code_)
    , description_(other.description_)
    , recovery_(other.recovery_)
    , underlying_(other.underlying_ ? std::make_unique<Error>(*other.underlying_) : nullptr)
    , recoveryOptions_(other.recoveryOptions_)
    , recoveryAttempter_(other.recoveryAttempter_) {
}

Error& Error::operator=(const Error& other) {
    if (this != &other) {
        // Copying first and then moving means a copy that throws leaves *this unchanged.
        Error copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Error& Error::setUnderlyingError(const Error& underlying) {
    underlying_ = std::make_unique<Error>(underlying);
    return *this;
}

Error& Error::setRecoveryOptions(QStringList options, std::function<void(int)> attempter) {
    recoveryOptions_ = std::move(options);
    recoveryAttempter_ = std::move(attempter);
    return *this;
}

void Error::attemptRecovery(int option) const {
    // An out-of-range option, or an error with no attempter, does nothing: with two options,
    // option 2 is ignored.
    if (recoveryAttempter_ && option >= 0 && option < recoveryOptions_.size())
        recoveryAttempter_(option);
}
