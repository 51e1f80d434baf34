#pragma once
// What the serial store tests of both backends share: the sources values come
// from, reservations whose outcome never came, and stations drawing from one
// store at once.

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

// The value reserved, or the key of the refusal.
inline std::uint64_t Reserve(SerialStore& store, const QString& pool, const ValueSource& source,
                             const ChipOrigin& origin = kStation) {
    const auto reservation = store.Reserve(pool, source, origin);
    EXPECT_TRUE(reservation) << store.LastError().text.toStdString();
    return reservation ? reservation->value : ~std::uint64_t(0);
}

// A chip programmed, one failed before any byte was written, one whose
// process died before its cycle ended: after a reopen through `open` the
// last reads as unknown and stays issued, the failed one comes back only
// when asked for.
inline void ExpectReservationsWithoutOutcomeStayUnknown(const std::function<std::unique_ptr<SerialStore>()>& open) {
    const UserDataItem item = Rule(SeedMode::PlusOne, 1, 16, 0x100);
    {
        auto store = open();
        ASSERT_TRUE(store);
        const auto programmed = store->Reserve("P", FromRule(item), kStation);
        const auto failed = store->Reserve("P", FromRule(item), kStation);
        ASSERT_TRUE(programmed && failed);
        ASSERT_TRUE(store->Record(*programmed, {ChipOutcome::Programmed, 0, false, "ID=0x7"}));
        ASSERT_TRUE(store->Record(*failed, {ChipOutcome::Failed, 5, true, {}}));
        Reserve(*store, "P", FromRule(item));  // the process dies before the cycle ends
    }
    auto store = open();
    ASSERT_TRUE(store);
    const auto summaries = store->Summaries();
    ASSERT_TRUE(summaries) << store->LastError().text.toStdString();
    ASSERT_EQ(summaries->size(), 1u);
    const PoolSummary& pool = summaries->front();
    EXPECT_EQ(pool.pool, "P");
    EXPECT_EQ(pool.issued, 3);
    EXPECT_EQ(pool.programmed, 1);
    EXPECT_EQ(pool.failed, 1);
    EXPECT_EQ(pool.unknown, 1);
    EXPECT_EQ(pool.nextValue, 0x103u);
    EXPECT_EQ(Reserve(*store, "P", FromRule(item)), 0x103u);
    ValueSource reuse = FromRule(item);
    reuse.reuseFailed = true;
    EXPECT_EQ(Reserve(*store, "P", reuse), 0x101u);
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
