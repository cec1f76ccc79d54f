// Settings and text lookups of the game data. The floor for a lookup is one std::unordered_map
// find of the same key: the stack asks up to four databases (the game settings, the menu
// resources and two packs) and the registry up to three string tables, each a hash table of its
// own, so the ratio shows what the layering costs.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench/ScratchEngine.h"
#include "engine/core/io/TScFile.h"
#include "game/app/GameData.h"
#include "game/app/GameDataMount.h"
#include "game/app/GameRandom.h"
#include "game/app/data/ContentPack.h"
#include "game/app/data/ContentRegistry.h"
#include "game/app/data/GameResourceDatabase.h"
#include "game/app/data/ResourceStack.h"

namespace {

constexpr int kLevels = 4;

// A car's tuning keys and the head-up display's keys, as the game's settings name them.
std::vector<std::string> realisticKeys() {
    static const char* const kCarParts[] = {"engine", "gear", "wheel", "spring",
                                            "damper", "body", "nitro", "brake"};
    static const char* const kCarValues[] = {"torque", "rpm.max", "rpm.idle",  "ratio",  "grip",
                                             "mass",   "radius",  "stiffness", "travel", "scale"};
    static const char* const kHudParts[] = {"speed",  "lap", "time",    "position", "nitro",
                                            "damage", "map", "message", "bonus",    "record"};
    static const char* const kHudValues[] = {"x",      "y",     "width", "height", "font",
                                             "colour", "image", "align", "blink",  "delay"};
    std::vector<std::string> keys;
    for (const char* part : kCarParts)
        for (const char* value : kCarValues) keys.push_back(std::string("car.1.") + part + "." + value);
    for (const char* part : kHudParts)
        for (const char* value : kHudValues) keys.push_back(std::string("hud.") + part + "." + value);
    return keys;
}

std::unique_ptr<GameResourceDatabase> databaseOf(const std::string& text) {
    std::unique_ptr<GameResourceDatabase> db(GameResourceDatabase::create());
    uint8_t* bytes = new uint8_t[text.size() + 1];
    std::memcpy(bytes, text.data(), text.size());
    TScFile* file = TScFile::openMemory("settings", bytes, static_cast<int32_t>(text.size()));
    if (!db || !file || !db->loadFromFile(file))
        std::abort();
    file->close();
    return db;
}

// Four databases, bottom first; level L defines the keys "<key>" with prefix "L<l>." so that a
// key set can be made to hit at any level, or nowhere.
struct StackFixture {
    std::vector<std::string> keys = realisticKeys();
    std::unique_ptr<GameResourceDatabase> levels[kLevels];
    std::unique_ptr<ResourceStack> stack{ResourceStack::create()};
    std::unordered_map<std::string_view, std::string> floor;

    StackFixture() {
        for (int l = 0; l < kLevels; ++l) {
            std::string text;
            for (const std::string& key : keys) text += prefixed(l, key) + "=" + std::to_string(l) + "\n";
            levels[l] = databaseOf(text);
            stack->push(levels[l].get());
        }
        for (int l = 0; l < kLevels; ++l)
            for (const std::string& key : keysAt(l)) floor.emplace(key, std::to_string(l));
    }
    static std::string prefixed(int level, const std::string& key) {
        return "L" + std::to_string(level) + "." + key;
    }
    // The key set that hits at `level`; level kLevels misses everywhere.
    std::vector<std::string>& keysAt(int level) {
        static std::vector<std::string> sets[kLevels + 1];
        if (sets[level].empty())
            for (const std::string& key : keys) sets[level].push_back(prefixed(level, key));
        return sets[level];
    }
};

StackFixture& stackFixture() {
    static StackFixture f;
    return f;
}

void BM_ResourceStackGetString(benchmark::State& state) {
    StackFixture& f = stackFixture();
    const std::vector<std::string>& keys = f.keysAt(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const std::string& key : keys) benchmark::DoNotOptimize(f.stack->getString(key.c_str()));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
    state.SetLabel(state.range(0) == kLevels ? "missing everywhere"
                                             : "hit at level " + std::to_string(state.range(0)));
}
BENCHMARK(BM_ResourceStackGetString)->DenseRange(0, kLevels);

void BM_UnorderedMapFindSameKeys(benchmark::State& state) {
    StackFixture& f = stackFixture();
    const std::vector<std::string>& keys = f.keysAt(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const std::string& key : keys) {
            auto it = f.floor.find(std::string_view(key.c_str(), std::strlen(key.c_str())));
            benchmark::DoNotOptimize(it == f.floor.end() ? nullptr : it->second.c_str());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}
BENCHMARK(BM_UnorderedMapFindSameKeys)->DenseRange(0, kLevels);

class NoRandom : public GameRandom {
public:
    uint32_t next() override { return 0; }
};

// The game's three string tables: the global one and those of two loaded packs, each with its
// own hundred texts, reached through a real registry over libraries in a scratch folder.
struct RegistryFixture {
    ScratchEngine engine;
    NoRandom random;
    GameData* gameData = nullptr;
    std::vector<std::string> keys[4];  // texts of the global table, pack 1, pack 2, and none
    std::unordered_map<std::string_view, std::string> floor;

    RegistryFixture() {
        const char* const kPrefixes[] = {"menu.", "car.", "track.", "nowhere."};
        std::string tables[3];
        for (int t = 0; t < 4; ++t) {
            for (int i = 0; i < 100; ++i) {
                keys[t].push_back(std::string(kPrefixes[t]) + "text." + std::to_string(i));
                if (t < 3) {
                    tables[t] += keys[t].back() + "=Text " + std::to_string(i) + "\n";
                    floor.emplace(keys[t].back(), "Text " + std::to_string(i));
                }
            }
        }
        engine.write(kGameDataLibrary,
                     {{"BRD.ini", "persistent.data.file=save.dat\nlang.list=eng\nlang.eng=eng.txt\n"},
                      {"eng.txt", tables[0]}});
        for (int p = 1; p <= 2; ++p) {
            const std::string id = std::to_string(p);
            engine.write("BRD_pack_" + id + ".cfl",
                         {{"pack.ini", "id=" + id + "\nini=pack" + id + ".ini\n"},
                          {"pack" + id + ".ini", "cars=0\ntracks=0\npack.lang.eng=pack" + id + ".txt\n"},
                          {"pack" + id + ".txt", tables[p]}});
        }
        mountGameData();
        gameData = GameData::create("BRD.ini", &random, nullptr);
        if (!gameData)
            std::abort();
        gameData->getContentRegistry()->getPack(1)->ensureLoaded();
        gameData->getContentRegistry()->getPack(2)->ensureLoaded();
    }
    ~RegistryFixture() { delete gameData; }
};

RegistryFixture& registryFixture() {
    static RegistryFixture f;
    return f;
}

const char* const kTableLabels[] = {"in the global table", "in the first pack table",
                                    "in the second pack table", "in no table"};

void BM_ContentRegistryGetText(benchmark::State& state) {
    RegistryFixture& f = registryFixture();
    const std::vector<std::string>& keys = f.keys[state.range(0)];
    const ContentRegistry* registry = f.gameData->getContentRegistry();
    for (auto _ : state) {
        for (const std::string& key : keys) benchmark::DoNotOptimize(registry->getText(key.c_str()));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
    state.SetLabel(kTableLabels[state.range(0)]);
}
BENCHMARK(BM_ContentRegistryGetText)->DenseRange(0, 3);

void BM_UnorderedMapFindSameTexts(benchmark::State& state) {
    RegistryFixture& f = registryFixture();
    const std::vector<std::string>& keys = f.keys[state.range(0)];
    for (auto _ : state) {
        for (const std::string& key : keys) {
            auto it = f.floor.find(std::string_view(key.c_str(), std::strlen(key.c_str())));
            benchmark::DoNotOptimize(it == f.floor.end() ? nullptr : it->second.c_str());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
    state.SetLabel(kTableLabels[state.range(0)]);
}
BENCHMARK(BM_UnorderedMapFindSameTexts)->DenseRange(0, 3);

}  // namespace
