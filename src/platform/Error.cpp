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
    , underlying_(other.underlying_ ? std::make_unique<Error>(*other.underlying_) : nullptr) {
}

Error& Error::operator=(const Error& other) {
    if (this != &other) {
        Error copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Error& Error::setUnderlyingError(const Error& underlying) {
    underlying_ = std::make_unique<Error>(underlying);
    return *this;
}
