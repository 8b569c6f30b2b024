#pragma once
#include <stdexcept>
#include <string>

// The framework's nil-object exception: raised where an object was needed and
// none was given. The plain form carries an empty message.
class NilObjectException : public std::runtime_error {
public:
    explicit NilObjectException(const std::string& message = std::string()) : std::runtime_error(message) {}
};
