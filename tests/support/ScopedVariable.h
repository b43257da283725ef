#pragma once

#include <optional>
#include <string>

namespace testing_support {

// Sets an environment variable for the scope and puts the old value back after.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value);
    // Unsets it for the scope.
    ScopedVariable(const char* name, std::nullopt_t);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace testing_support
