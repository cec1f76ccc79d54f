#pragma once
// Hash tables whose values the table's owner owns (profiles' pack progress, score tables, flag
// lists): storing one deletes the value it replaces, and clearing deletes them all.

#include "engine/core/containers/TScHashTable.h"

// Stores `value` under the key, deleting a value the key had; false (and `value` deleted) when
// out of memory.
template <typename Key, typename Value>
bool storeOwned(TScHashTable<Key, Value*>& table, const Key& key, Value* value) {
    auto it = table.find(key);
    if (!it.isEnd()) {
        delete it.setValue(value);
        return true;
    }
    table.insert(key, value);
    if (table.find(key).isEnd()) {
        delete value;
        return false;
    }
    return true;
}

// Deletes every value and empties the table.
template <typename Key, typename Value>
void deleteOwned(TScHashTable<Key, Value*>& table) {
    for (auto it = table.begin(); !it.isEnd(); it.next()) delete it.value();
    table.clear();
}
