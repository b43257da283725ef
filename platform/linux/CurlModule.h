#pragma once

#include "platform/URLLoading.h"
#include "platform/linux/LazyModuleObject.h"

#include <filesystem>

namespace platform::linux_impl {

// URL loading through libcurl (CurlURLLoading), loaded with the first request. libcurl and the
// TLS, Kerberos, LDAP and SSH libraries it links cost some 5 MiB resident just by being mapped,
// so they live in a module of the program's own (noctavel-curl.so, beside the executable) that
// a panel which never downloads never loads. Without the module every request fails at once.
// Any thread.
class CurlModule : public URLLoading {
public:
    static constexpr const char* fileName = "noctavel-curl.so";
    // The module's entry point: `URLLoading* entry()`, a new loader the caller owns.
    static constexpr const char* entryPoint = "noctavel_make_url_loading";

    CurlModule() : CurlModule(ProgramModule::besideExecutable(fileName)) {}
    explicit CurlModule(std::filesystem::path file) : loading_(std::move(file), entryPoint) {}

    void load(URLRequest request, CancellationRef cancellation, URLCompletion done) override;

private:
    LazyModuleObject<URLLoading> loading_;
};

} // namespace platform::linux_impl
