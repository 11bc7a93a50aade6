#pragma once
// The program's exceptions: one small hierarchy. A broken promise in the core throws one of
// these; platform::Guard catches it at each entry from the event loop.
#include <stdexcept>
#include <string>

namespace platform {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Use of an absent object.
class NilObjectException : public Error {
public:
    NilObjectException() : Error("NilObjectException") {}
    explicit NilObjectException(const std::string& message) : Error(message) {}
};

// A read or write outside a block, array or string.
class OutOfBoundsException : public Error {
public:
    OutOfBoundsException() : Error("OutOfBoundsException") {}
    explicit OutOfBoundsException(const std::string& message) : Error(message) {}
};

// A value of the wrong kind where a cast was asked for.
class TypeMismatchException : public Error {
public:
    TypeMismatchException() : Error("TypeMismatchException") {}
    explicit TypeMismatchException(const std::string& message) : Error(message) {}
};

// A component's own failure, with its message. Components derive their own classes from it.
class RuntimeException : public Error {
public:
    explicit RuntimeException(const std::string& message = "RuntimeException") : Error(message) {}
};

}  // namespace platform
