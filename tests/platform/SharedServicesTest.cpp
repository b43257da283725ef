// The preferences and the service registry are read on queue threads while the main thread
// changes them. These tests run the real and the fake store, and the registry, from several
// threads at once; under ThreadSanitizer a missing lock fails them even when the values agree.
#include "platform/Services.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/MemoryDefaults.h"
#include "platform/linux/FileDefaults.h"
#include "tests/support/TemporaryDirectory.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;

namespace {

// A value whose parts must agree: a reader that saw half of one write and half of another
// would find a text of the wrong length.
json versioned(int version) {
    return json{{"version", version}, {"text", std::string(static_cast<size_t>(version), 'x')}};
}

bool whole(const json& value) {
    return value.is_object() && value["text"].get<std::string>().size() ==
                                    static_cast<size_t>(value["version"].get<int>());
}

class SharedDefaults : public testing::TestWithParam<std::string> {
protected:
    std::unique_ptr<platform::Defaults> makeStore() {
        if (GetParam() == "file")
            return std::make_unique<platform::linux_impl::FileDefaults>(temporary.path() /
                                                                        "defaults.json");
        return std::make_unique<platform::fake::MemoryDefaults>();
    }

    testing_support::TemporaryDirectory temporary;
};

TEST_P(SharedDefaults, ReadersBesideAWriterSeeWholeValuesAndTheLastOneWins) {
    const auto store = makeStore();
    constexpr int versions = 200;
    store->setValue("shared", versioned(0));
    std::atomic<bool> writing{true};
    std::atomic<int> broken{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (writing.load()) {
                const auto value = store->value("shared");
                if (!value || !whole(*value))
                    broken.fetch_add(1);
            }
        });
    }
    std::thread remover([&] {
        for (int i = 0; i < versions; ++i)
            store->removeValue("other" + std::to_string(i % 3));
    });
    for (int version = 1; version <= versions; ++version) {
        store->setValue("shared", versioned(version));
        store->setValue("other" + std::to_string(version % 3), version);
    }
    remover.join();
    writing = false;
    for (auto& reader : readers)
        reader.join();
    store->flush();
    EXPECT_EQ(broken.load(), 0);
    EXPECT_EQ(store->value("shared"), versioned(versions));
}

INSTANTIATE_TEST_SUITE_P(Stores, SharedDefaults, testing::Values("file", "memory"),
                         [](const testing::TestParamInfo<std::string>& store) {
                             return store.param;
                         });

// A queue thread reading the registry while tests or main install new sets sees one whole set
// or the other, never a set with some entries of each.
TEST(SharedRegistry, AReaderBesideInstallsSeesOneWholeSet) {
    platform::fake::FakeClock clockA;
    platform::fake::FakeClock clockB;
    platform::fake::MemoryDefaults defaultsA;
    platform::fake::MemoryDefaults defaultsB;
    const platform::Services previous = platform::services();
    platform::Services setA;
    setA.clock = &clockA;
    setA.defaults = &defaultsA;
    platform::Services setB;
    setB.clock = &clockB;
    setB.defaults = &defaultsB;
    platform::install(setA);

    std::atomic<bool> installing{true};
    std::atomic<int> mixed{0};
    std::thread reader([&] {
        while (installing.load()) {
            const platform::Services& seen = platform::services();
            const bool isA = seen.clock == &clockA && seen.defaults == &defaultsA;
            const bool isB = seen.clock == &clockB && seen.defaults == &defaultsB;
            if (!isA && !isB)
                mixed.fetch_add(1);
        }
    });
    for (int i = 0; i < 200; ++i)
        platform::install(i % 2 ? setA : setB);
    installing = false;
    reader.join();
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_EQ(platform::services().clock, &clockA);
    platform::install(previous);
}

} // namespace
