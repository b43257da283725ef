/*
 * Saves the old value before changing the variable, so nested scopes on one name must end in
 * reverse order.
 */
#include "tests/support/ScopedVariable.h"

#include <cstdlib>

namespace testing_support {

// name_ keeps the pointer, not a copy, so the string must outlive the object.
ScopedVariable::ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name))
        old_ = old;
    ::setenv(name, value.c_str(), 1);
}

ScopedVariable::ScopedVariable(const char* name, std::nullopt_t) : name_(name) {
    if (const char* old = std::getenv(name))
        old_ = old;
    ::unsetenv(name);
}

ScopedVariable::~ScopedVariable() {
    // An empty old_ means the variable was unset, unlike one set to "".
    if (old_)
        ::setenv(name_, old_->c_str(), 1);
    else
        ::unsetenv(name_);
}

} // namespace testing_support
