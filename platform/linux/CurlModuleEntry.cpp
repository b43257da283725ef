// The entry point of noctavel-curl.so, the module CurlModule loads with the first request.
#include "platform/linux/CurlURLLoading.h"

extern "C" __attribute__((visibility("default"))) platform::URLLoading*
noctavel_make_url_loading() {
    return new platform::linux_impl::CurlURLLoading();
}
