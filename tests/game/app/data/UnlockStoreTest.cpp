/*
 * Checks the static flag functions of UnlockStore, which reach their data through the two virtual
 * list getters of the store they are given. Each list entry is one byte of flags for a car or
 * track index; writing past the end grows the list, while reading past it gives 0. A store that
 * has no list for a pack answers null, and the functions must then neither read nor write.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/containers/TScDynamicArray.h"
#include "game/app/data/UnlockStore.h"

namespace {

// A store with lists for pack 1 only.
class OnePackStore : public UnlockStore {
public:
    TScDynamicArray* getCarFlagList(uint16_t packId) override { return packId == 1 ? &cars : nullptr; }
    TScDynamicArray* getTrackFlagList(uint16_t packId) override { return packId == 1 ? &tracks : nullptr; }

    std::vector<uint8_t> carBytes() const {
        std::vector<uint8_t> out;
        for (int32_t i = 0; i < cars.size(); ++i) out.push_back(*static_cast<const uint8_t*>(cars.get(i)));
        return out;
    }

    TScDynamicArray cars{1};
    TScDynamicArray tracks{1};
};

}  // namespace

TEST(UnlockStore, SettingAFlagGrowsTheListWithZerosAndChangesOnlyThatBit) {
    OnePackStore store;
    const uint8_t two[] = {2, 0};
    store.cars.add(&two[0]);
    store.cars.add(&two[1]);
    UnlockStore::setCarFlag(&store, 1, 7, 3, true);
    // Index 7 stretches the list from two to eight entries, and bit 3 is stored as 1 << 3 = 8.
    EXPECT_EQ(store.carBytes(), (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 8}));
    EXPECT_EQ(UnlockStore::getCarFlags(&store, 1, 7), 8);
    // The result is the masked bit and not 0 or 1, so callers must compare it with 0.
    EXPECT_EQ(UnlockStore::hasCarFlag(&store, 1, 7, 3), 8);
    EXPECT_EQ(UnlockStore::hasCarFlag(&store, 1, 7, 2), 0);
    EXPECT_EQ(UnlockStore::hasCarFlag(&store, 1, 7, 40), 0) << "no bit beyond 31, nor beyond the byte";

    UnlockStore::setCarFlag(&store, 1, 0, 2, false);  // not set: unchanged
    UnlockStore::setCarFlag(&store, 1, 0, 1, true);   // already set
    UnlockStore::setCarFlag(&store, 1, 7, 9, true);   // beyond the byte: nothing to store
    UnlockStore::setCarFlag(&store, 1, 7, 3, false);
    EXPECT_EQ(store.carBytes(), (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0}));
    // 256 is one past the largest byte index; the size staying at 8 shows that no entry was added
    // for it.
    UnlockStore::setCarFlag(&store, 1, 256, 1, true);  // car indices are bytes
    EXPECT_EQ(store.cars.size(), 8);

    UnlockStore::unlockTrack(&store, 1, 2);
    EXPECT_EQ(UnlockStore::getTrackFlag(&store, 1, 2), 1);
    EXPECT_EQ(UnlockStore::getTrackFlag(&store, 1, 1), 0);
    EXPECT_EQ(UnlockStore::getTrackFlag(&store, 1, 9), 0) << "beyond the list";
}

TEST(UnlockStore, AStoreWithoutListsForAPackReadsZeroAndChangesNothing) {
    OnePackStore store;
    UnlockStore::setCarFlag(&store, 2, 3, 1, true);
    UnlockStore::unlockTrack(&store, 2, 0);
    EXPECT_EQ(UnlockStore::getCarFlags(&store, 2, 3), 0);
    EXPECT_EQ(UnlockStore::getTrackFlag(&store, 2, 0), 0);
    // A null store reads as 0 as well, like a pack without a list.
    EXPECT_EQ(UnlockStore::getCarFlags(nullptr, 1, 0), 0);
    EXPECT_EQ(store.cars.size(), 0);
    EXPECT_EQ(store.tracks.size(), 0);
}
