// The level source compiler: mistakes that name the file and key, and a small level read back by
// the engine's graph loader (the game's node records as groups of their type): its segments' height fields
// whole at the joint of two pieces, the path nodes' attributes as the race parses them, the start
// light's lamps and the same bytes from the same source.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/physics/colliders/TSeGraphHeightFieldCollider.h"
#include "engine/physics/collision/TSeContact.h"
#include "engine/scene/chunks/TSeChunkSupport.h"
#include "engine/scene/chunks/nodes/TSeGroupChunkLoader.h"
#include "engine/scene/graph/TSeGraphFactory.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "tests/engine/scene/loader/LoaderTestSupport.h"
#include "tools/lib/ContentOptions.h"
#include "tools/lib/scene/LevelSource.h"

using namespace tse_loader_test;

namespace {

// The game's node records as groups of their own type: made in pass 0, read as groups in pass 1.
class TypedGroupChunkLoader : public TSeGraphChunkLoader {
public:
    bool load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream, TSeGraphIdTable& idTable,
              const TSeGraphChunkHeader& chunk, int32_t& rootIndex) override {
        if (pass == 0) {
            const int32_t index = tseChunkIndex(idTable, chunk, stream);
            return index >= 0 && tseChunkCreated(tseCreateRegistered<TSeGraphGroup>(graph, index, chunk.type),
                                                 idTable, chunk, stream);
        }
        return TSeGroupChunkLoader::readPlacedNode(graph, stream, idTable, chunk, rootIndex, true);
    }
};

// Two segments along an open line that climbs to 1 at its middle point (z = 20), a path of two
// nodes, a spawn point, a start light of three lamps and a checkpoint under segment 1.
const std::string kLevel =
    "road.texture = road.tga\nkerb.texture = kerb.tga\nverge.texture = grass.tga\ndetail.texture = "
    "lines.tga\n"
    "line.0 = 0,0,0,8, 0,1,20,8, 0,1,40,8\n"
    "segment.0.name = TRACK0\nsegment.0.line = 0\nsegment.0.from = 0\nsegment.0.to = 1\n"
    "segment.1.name = TRACK1_2_4_0\nsegment.1.line = 0\nsegment.1.from = 1\nsegment.1.to = 2\n"
    "segment.1.detail = 1\n"
    "node.0.type = spawn\nnode.0.at = 0,0.5,2\nnode.0.target = 0,0.5,10\n"
    "node.1.type = path\nnode.1.name = WP00\nnode.1.at = 0,0.5,5\nnode.1.next = WP01\nnode.1.bad = WP00\n"
    "node.2.type = path\nnode.2.name = WP01\nnode.2.at = 0,1.5,30\nnode.2.next = WP00\nnode.2.bad = WP01\n"
    "node.2.speed = 12.5\n"
    "node.3.type = startlight\nnode.3.at = 0,6,8\nnode.3.lamps = 3\nnode.3.lamp.texture = lamp.tga\n"
    "node.3.lamp.size = 1.0\n"
    "node.4.type = checkpoint\nnode.4.name = CP01\nnode.4.segment = 1\nnode.4.at = 0,1,30\n"
    "node.4.size = 10,4,1\n";

class LevelSourceTest : public testing::Test {
protected:
    // Compiles the source text into "level.lvl"; the error, empty on success.
    std::string compile(const std::string& text) {
        scene.put("level.track", text);
        std::string error;
        if (tsc_tools::compileLevelSource(tsc_tools::ContentOptions(), scene.path("level.track"),
                                          scene.path("level.lvl"), &error))
            return "";
        EXPECT_FALSE(error.empty());
        return error;
    }
    // The game's node records read as groups, the level's images beside it.
    void loadable() {
        for (int32_t type = 2002; type <= 2009; ++type) scene.loader->registerChunkLoader(type, &groups);
        for (const char* name : {"road.tga", "kerb.tga", "grass.tga", "lines.tga", "lamp.tga"})
            scene.image(name);
    }
    // The surface height of the segment's height field under (x, z); NaN without a hit.
    double groundUnder(const char* segment, double x, double z) {
        const auto* group = scene.named<TSeGraphGroup>(segment);
        if (!group || !group->getFirstCollider())
            return std::nan("");
        const auto* field = static_cast<const TSeGraphHeightFieldCollider*>(group->getFirstCollider());
        TSeContact hit;
        const TScVector3 above(TScFixed::fromRaw(fx(x)), TScFixed::fromInt(10), TScFixed::fromRaw(fx(z)));
        return field->sampleSurface(above, &hit) ? hit.point.y.raw() / 65536.0 : std::nan("");
    }

    LoaderScene scene;
    TypedGroupChunkLoader groups;
};

}  // namespace

TEST_F(LevelSourceTest, MistakesNameTheFileAndKey) {
    const std::string textures =
        "road.texture = road.tga\nkerb.texture = kerb.tga\nverge.texture = grass.tga\ndetail.texture = "
        "l.tga\n";
    const std::string line = textures + "line.0 = 0,0,0,8, 0,0,20,8, 0,0,40,8\n";
    const std::string segment = line +
                                "segment.0.name = TRACK0\nsegment.0.line = 0\nsegment.0.from = 0\n"
                                "segment.0.to = 2\n";
    std::string sevenSpawns;
    for (int i = 0; i < 7; ++i) {
        const std::string n = "node." + std::to_string(i);
        sevenSpawns += n + ".type = spawn\n" + n + ".at = 0,0,0\n" + n + ".target = 0,0,1\n";
    }
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {textures, "line.0: a level needs a centre line"},
        {textures + "road.texture = a/road.tga\n", "road.texture: expected a plain file name"},
        {textures + "line.0 = 0,0,0,8, 0,0,20,8, 1\n", "line.0: expected points of four numbers"},
        {textures + "line.0 = 0,0,0,8, 0,0,20,0\n", "line.0: a road width must be above 0"},
        {textures + "line.0 = 0,0,0,8, 0,0,40000,8\n", "no number within +-30000"},
        {line, "segment.0.name: a level needs a track segment"},
        {line + "segment.0.name = TRACK0\nsegment.0.line = 1\nsegment.0.from = 0\nsegment.0.to = 1\n",
         "segment.0.line"},
        {line + "segment.0.name = TRACK0\nsegment.0.line = 0\nsegment.0.from = 0\nsegment.0.to = 3\n",
         "segment.0.to: no such point on line 0"},
        {line + "segment.0.name = TRACK0\nsegment.0.line = 0\nsegment.0.from = 2\nsegment.0.to = 1\n",
         "segment.0.to: the piece needs at least two points"},
        {segment + "segment.0.colour = red\n", "segment.0.colour: unknown key"},
        {segment + "node.0.type = tree\n", "node.0.type: unknown node type \"tree\""},
        {segment + "node.0.type = checkpoint\nnode.0.name = CP00\nnode.0.segment = 1\nnode.0.at = 0,0,0\n"
                   "node.0.size = 1,1,1\n",
         "node.0.segment"},
        {segment + "node.0.type = trigger\nnode.0.name = T\nnode.0.segment = 0\nnode.0.at = 0,0,0\n"
                   "node.0.size = 1,0,1\n",
         "node.0.size: expected three sizes above 0"},
        {segment + "node.0.type = path\nnode.0.name = WP00\nnode.0.at = 0,0,0\nnode.0.next = WP01\n",
         "node.0.bad: missing"},
        {segment + "node.0.type = startlight\nnode.0.at = 0,5,0\nnode.0.lamps = 11\n"
                   "node.0.lamp.texture = lamp.tga\nnode.0.lamp.size = 1\n",
         "node.0.lamps"},
        {segment + "node.0.type = plane\nnode.0.name = P\nnode.0.at = 0,0,0\nnode.0.size = 10,0\n"
                   "node.0.texture = p.tga\nnode.0.repeat = 4\n",
         "node.0.size: expected two sizes above 0"},
        {segment + sevenSpawns, "node.6.at: a level has at most six spawn points"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string error = compile(c.text);
        EXPECT_NE(error.find(scene.path("level.track") + ": "), std::string::npos) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_FALSE(scene.has("level.lvl"));
    }
}

TEST_F(LevelSourceTest, EngineReadsTheLevelBack) {
    ASSERT_EQ(compile(kLevel), "");
    const Bytes first = scene.get("level.lvl");
    ASSERT_EQ(compile(kLevel), "");
    EXPECT_EQ(scene.get("level.lvl"), first) << "the same source gives the same bytes";

    loadable();
    ASSERT_TRUE(scene.load("level.lvl")) << scene.error();
    // Both fields follow the road up to the joint at z = 20, where the line reaches 1, and beyond
    // it into the other piece; at the line's open ends, up to half a grid cell from the end.
    const struct {
        const char* segment;
        double x, z, height;
    } probes[] = {
        {"TRACK0", 0, 1, 0.05},       {"TRACK0", 3, 10, 0.5},       {"TRACK0", 0, 20, 1.0},
        {"TRACK0", -2, 19.5, 0.975},  {"TRACK1_2_4_0", 0, 20, 1.0}, {"TRACK1_2_4_0", 2, 20.5, 1.0},
        {"TRACK1_2_4_0", 0, 30, 1.0}, {"TRACK1_2_4_0", 0, 39, 1.0},
    };
    for (const auto& p : probes)
        EXPECT_NEAR(groundUnder(p.segment, p.x, p.z), p.height, 0.05)
            << p.segment << " at " << p.x << ", " << p.z;

    // The detail mesh of segment 1 and its checkpoint's box.
    EXPECT_NE(scene.named("marks1_HD"), nullptr);
    const auto* checkpoint = scene.named<TSeGraphGroup>("CP01");
    ASSERT_NE(checkpoint, nullptr);
    EXPECT_EQ(checkpoint->getParent(), scene.named("TRACK1_2_4_0"));
    EXPECT_NE(checkpoint->getFirstCollider(), nullptr);

    // Path attributes: "next", "bad" and "speed" texts ending in a zero byte.
    const auto attributes = [&](const char* name) {
        std::vector<std::string> out;
        const TSeGraphObject* helper = scene.named(name);
        for (int32_t n = 0; helper && helper->getAttribute(n); ++n) {
            const TSeGraphAttribute* a = helper->getAttribute(n);
            EXPECT_EQ(a->data[a->size - 1], 0) << name;
            out.emplace_back(reinterpret_cast<const char*>(a->data));
        }
        return out;
    };
    EXPECT_EQ(attributes("WP00"), (std::vector<std::string>{"next WP01", "bad WP00"}));
    EXPECT_EQ(attributes("WP01"), (std::vector<std::string>{"next WP00", "bad WP01", "speed 12.500"}));
    EXPECT_NE(scene.named("SP00"), nullptr);
    EXPECT_NE(scene.named("SD00"), nullptr);

    // The start light's three lamps below it, side by side.
    const TSeGraphObject* light = scene.named("SL");
    ASSERT_NE(light, nullptr);
    for (const char* lamp : {"SL00", "SL01", "SL02"}) {
        const TSeGraphObject* node = scene.named(lamp);
        ASSERT_NE(node, nullptr) << lamp;
        EXPECT_EQ(node->getParent(), light) << lamp;
    }
    EXPECT_EQ(scene.named("SL03"), nullptr);
}
