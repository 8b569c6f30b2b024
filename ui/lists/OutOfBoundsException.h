#pragma once
#include <stdexcept>
#include <string>

// The framework's out-of-bounds exception: a list was asked for a row, cell or
// column it does not have. Like every programming error it ends in the crash
// handler; it never touches the list's memory on the way.
class OutOfBoundsException : public std::out_of_range {
public:
    explicit OutOfBoundsException(const std::string& message) : std::out_of_range(message) {}
};
