// Feeds arbitrary bytes to the Podcasts preferences decoder as the preferences file, and the same
// bytes as the widget's JSON. Whatever decodes keeps only text identifiers and finite numbers.
#include "media/PodcastWidget.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

void check(const std::optional<PodcastWidget>& widget) {
    if (!widget)
        return;
    for (const auto& number :
         {widget->duration, widget->timeRemaining, widget->predictedCompletionDate})
        require(!number || std::isfinite(*number));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check(PodcastWidget::fromPreferences(std::span(data, size)));
    check(PodcastWidget::fromJSON(std::string_view(reinterpret_cast<const char*>(data), size)));
    return 0;
}
