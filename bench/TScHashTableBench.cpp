// Lookups in the engine's fixed 128-bucket table against std::unordered_map on the same keys.
// With a fixed bucket count, chains grow with the table: the range shows where that starts to cost.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/containers/TScHashString.h"
#include "engine/core/containers/TScHashTable.h"

namespace {

// 100003 is prime and larger than the counts used here, so the names are all distinct while their
// numbers jump about. For i = 13 the product 102947 leaves 2944, giving "graph/node_2944".
std::vector<std::string> makeNames(int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("graph/node_" + std::to_string(i * 7919 % 100003));
    return names;
}

void BM_TScHashTable_StringLookup(benchmark::State& state) {
    const auto names = makeNames(static_cast<int>(state.range(0)));
    TScHashTable<TScHashString, int32_t> table;
    std::vector<TScHashString> keys;
    for (size_t i = 0; i < names.size(); ++i) {
        table.insert(names[i].c_str(), static_cast<int32_t>(i));
        // Keys are built before timing starts, so the loop measures find alone and not the making
        // of a TScHashString from text.
        keys.emplace_back(names[i].c_str());
    }
    for (auto _ : state) {
        int64_t sum = 0;
        // Every key was inserted above, so each lookup hits and value() can be read unchecked; the
        // cost of a miss is not measured. Adding up the values makes the result depend on every
        // lookup.
        for (const TScHashString& k : keys) sum += table.find(k).value();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
// With 128 buckets these sizes average 0.5, 4 and 32 entries per chain.
BENCHMARK(BM_TScHashTable_StringLookup)->Arg(64)->Arg(512)->Arg(4096);

void BM_unordered_map_StringLookup(benchmark::State& state) {
    const auto names = makeNames(static_cast<int>(state.range(0)));
    std::unordered_map<std::string, int32_t> table;
    for (size_t i = 0; i < names.size(); ++i) table.emplace(names[i], static_cast<int32_t>(i));
    for (auto _ : state) {
        int64_t sum = 0;
        // A std::string carries no stored hash, so each find hashes the characters again.
        for (const std::string& k : names) sum += table.find(k)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_unordered_map_StringLookup)->Arg(64)->Arg(512)->Arg(4096);

std::vector<int32_t> makeIds(int n) {
    std::vector<int32_t> ids;
    for (int i = 0; i < n; ++i) ids.push_back(i * 2654435 % 1000003);
    return ids;
}

void BM_TScHashTable_IntLookup(benchmark::State& state) {
    const auto ids = makeIds(static_cast<int>(state.range(0)));
    TScHashTable<int32_t, int32_t> table;
    for (int32_t id : ids) table.insert(id, id);
    for (auto _ : state) {
        // Sums in 64 bits because 4096 ids just below 1000003 could add up to about 4.1 billion,
        // past the 32-bit range.
        int64_t sum = 0;
        for (int32_t id : ids) sum += table.find(id).value();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ids.size()));
}
BENCHMARK(BM_TScHashTable_IntLookup)->Arg(64)->Arg(512)->Arg(4096);

void BM_unordered_map_IntLookup(benchmark::State& state) {
    const auto ids = makeIds(static_cast<int>(state.range(0)));
    std::unordered_map<int32_t, int32_t> table;
    for (int32_t id : ids) table.emplace(id, id);
    for (auto _ : state) {
        int64_t sum = 0;
        // Looks up the same ids in the same order as the engine's benchmark, and each one is
        // present, so end() is never dereferenced.
        for (int32_t id : ids) sum += table.find(id)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ids.size()));
}
BENCHMARK(BM_unordered_map_IntLookup)->Arg(64)->Arg(512)->Arg(4096);

}  // namespace
