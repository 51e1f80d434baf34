#pragma once
// What the serial store tests of both backends share: the sources values come
// from, and stations drawing from one store at once.

#include "production/serial_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

inline const ChipOrigin kStation{"station-1", "writer-A"};

inline UserDataItem Rule(SeedMode mode, std::uint8_t step, std::uint8_t bits, std::uint64_t first) {
    UserDataItem item;
    item.seed = {mode, step};
    item.bits = bits;
    item.value = first;
    return item;
}

inline ValueSource FromRule(const UserDataItem& item, bool noSkip = false) { return {item, {}, noSkip, false}; }
inline ValueSource FromList(std::vector<std::uint64_t> list) {
    return {Rule(SeedMode::PlusOne, 1, 40, 0), std::move(list), false, false};
}

// `stations` threads, each with a store of its own from `open`, reserve
// `chips` values of one pool at once: every one of them is a value of its
// own, none shared.
inline void ExpectStationsNeverShareAValue(const std::function<std::unique_ptr<SerialStore>()>& open, int stations,
                                           int chips) {
    std::vector<std::vector<std::uint64_t>> values(static_cast<std::size_t>(stations));
    std::vector<std::thread> threads;
    for (int s = 0; s < stations; ++s) {
        threads.emplace_back([&open, s, chips, &values] {
            const auto store = open();
            if (!store)
                return;
            const ValueSource source = FromRule(Rule(SeedMode::PlusOne, 1, 16, 0));
            for (int chip = 0; chip < chips; ++chip) {
                if (const auto reservation = store->Reserve("P", source, {QString::number(s), "W"}))
                    values[std::size_t(s)].push_back(reservation->value);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<std::uint64_t> distinct;
    for (const auto& station : values) {
        EXPECT_EQ(station.size(), std::size_t(chips));
        distinct.insert(station.begin(), station.end());
    }
    EXPECT_EQ(distinct.size(), std::size_t(stations * chips));
}
