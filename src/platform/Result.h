/*
 * Holds either a value (variant index 0) or an Error (index 1), chosen by the constructor used;
 * ok() and operator bool test that index. The value accessors and error() use std::get, which
 * throws std::bad_variant_access on the other alternative, so test ok() first.
 */
#pragma once

#include "platform/Error.h"

#include <utility>
#include <variant>

// The outcome of an operation that can fail: a value or the error to show.
template <class T> class Result {
public:
    Result(T value)
        : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error)
        : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(state_); }
    T& value() & { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const T* operator->() const { return &std::get<0>(state_); }
    const T& operator*() const& { return std::get<0>(state_); }

    const Error& error() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};
