// The demo cars as the game gets them: each model built by the car builder from its description in
// data/, with its textures and its physics file, loaded through a graph loader, dropped on the
// test level and driven: it settles on four wheels, accelerates, brakes, reverses, steers and is
// put back on the path after rolling onto its roof. Its parts carry their colours in their
// vertices. The buggy and the truck handle apart.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/core/shell/TScCore.h"
#include "engine/graphics/device/TScVertexBuffer.h"
#include "engine/graphics/images/TScTgaLoader.h"
#include "engine/scene/chunks/TSeChunkSupport.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/loader/TSeDefaultGraphLoader.h"
#include "engine/scene/nodes/TSeGraphGeometry.h"
#include "engine/scene/render/TSeGraphMesh.h"
#include "game/race/car/CarCast.h"
#include "tests/engine/graphics/Fake2DDevice.h"
#include "tests/game/race/car/CarTestSupport.h"
#include "tools/lib/SourceDescription.h"
#include "tools/lib/TextureSource.h"
#include "tools/lib/TgaWriter.h"
#include "tools/lib/scene/CarSource.h"

using namespace car_test;

namespace {

const std::string kPack = std::string(TESSERA_SOURCE_DIR) + "/data/BRD_pack_demo";

std::string sourceText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The car record as the game's record reader makes it: the car's factory, then the group layout.
class CarRecordReader : public TSeGraphChunkLoader {
public:
    bool load(TSeGraph* graph, int32_t pass, TScBoundedReader& stream, TSeGraphIdTable& idTable,
              const TSeGraphChunkHeader& chunk, int32_t& rootIndex) override {
        if (pass != 0)
            return TSeGroupChunkLoader::readPlacedNode(graph, stream, idTable, chunk, rootIndex, true);
        const int32_t index = tseChunkIndex(idTable, chunk, stream);
        return index >= 0 && tseChunkCreated(Car::makeNode(graph, index), idTable, chunk, stream);
    }
};

class DemoCarTest : public CarTest, public testing::WithParamInterface<const char*> {
protected:
    // The demo car `name` built and loaded as racer 0's car on the test level, standing at
    // (32, 0, 8) facing +z, the race started.
    Car* loadDemoCar(const std::string& name) {
        startRace();
        if (HasFatalFailure())
            return nullptr;
        std::string error;
        tsc_tools::SourceDescription description;
        tsc_tools::Bytes model;
        EXPECT_TRUE(description.load(kPack + "/cars/p1/cars/" + name + ".car", &error) &&
                    tsc_tools::buildCarModel(description, &model, &error))
            << error;
        putFile("p1/cars/" + name + ".model", std::string(model.begin(), model.end()));
        for (const std::string& texture : {name, std::string("shadow")}) {
            tsc_tools::SourceDescription recipe;
            tsc_tools::Picture picture;
            tsc_tools::ContentOptions options;
            EXPECT_TRUE(recipe.load(kPack + "/textures/p1/cars/" + texture + ".texture", &error) &&
                        tsc_tools::drawTexture(recipe, options, &picture, &error))
                << error;
            const tsc_tools::Bytes tga = tsc_tools::encodeTga(picture, 32, true);
            // The game's record reader finds them beside the model; the engine's loader used
            // here reads names from the data root.
            putFile(texture + ".tga", std::string(tga.begin(), tga.end()));
        }
        // The race's car 1 of pack 2 reads its physics from here. The file holds every key the
        // test car's file has: a missing one would read as 0.
        const std::string physics = sourceText(kPack + "/settings/p1/cars/" + name + ".physics");
        for (const std::string& line : lines(physicsText())) {
            const std::string key = line.substr(0, line.find(" = "));
            EXPECT_NE(physics.find("\n" + key + " = "), std::string::npos) << name << " lacks " << key;
        }
        putFile("cars/test.physics", physics);

        // Textures are read as TGA images and made on the device of the running test.
        tscSetImageLoaderList(&loaders);
        TScTgaLoader::create();
        TScCore::getContext()->graphicsDevice = &device;
        buildLevel();
        std::unique_ptr<TSeDefaultGraphLoader> loader(TSeDefaultGraphLoader::create(graph.get()));
        CarRecordReader reader;
        loader->registerChunkLoader(GAME_NODE_CAR, &reader);
        rules->setLoadingRacer(0);
        const int32_t index = loader->load(("p1/cars/" + name + ".model").c_str());
        Car* car = asCar(graph->getObject(index));
        const char* why = graph->getResourceManager()->getErrorText();
        EXPECT_NE(car, nullptr) << name << ": " << (why ? why : "");
        if (!car)
            return nullptr;
        car->setupModel();
        graph->attach(level->root->getIndex(), index);
        car->setRacerIndex(0);
        cars.push_back(car);
        finishLevel();
        car->resetForRace();
        rules->startClock(graph->getTime() + 1);
        car->respawn(v3(32, 0.9, 8), v3(32, 0.9, 40));
        return car;
    }
    CarControl* keys(Car* car, bool accelerate, bool brake, bool left = false, bool right = false) {
        CarControl* c = car->getDriver();
        c->setAccelerating(accelerate);
        c->setBraking(brake);
        c->setLeft(left);
        c->setRight(right);
        return c;
    }
    static double forwardSpeed(const Car* car) { return car->getVelocity().dot(car->getAxis(2)).toFloat(); }
    static double heading(const Car* car) {
        const TScVector3 f = car->getAxis(2);
        return std::atan2(f.x.toFloat(), f.z.toFloat());
    }
    static bool onFourWheels(const Car* car) {
        for (int32_t w = 0; w < Car::kWheels; ++w) {
            if (car->getBody()->getWheel(w)->getCompression() <= fx(0))
                return false;
        }
        return !car->isAirborne() && car->getAxis(1).y > fx(0.95);
    }

    void TearDown() override {
        CarTest::TearDown();
        if (TScContext* context = TScCore::getContext())
            context->graphicsDevice = nullptr;
        tscDestroyImageLoaders();
        tscSetImageLoaderList(nullptr);
    }

    tsc_test::Fake2DDevice device;
    TScImageLoader* loaders = nullptr;
};

}  // namespace

TEST_P(DemoCarTest, SettlesDrivesAndRespawns) {
    Car* car = loadDemoCar(GetParam());
    ASSERT_NE(car, nullptr);

    step(50);
    EXPECT_TRUE(onFourWheels(car));
    EXPECT_LT(std::fabs(forwardSpeed(car)), 0.1);

    keys(car, true, false);
    step(40);
    const double fast = forwardSpeed(car);
    EXPECT_GT(fast, 5.0) << "accelerates";
    EXPECT_TRUE(onFourWheels(car));

    keys(car, false, true);
    int32_t stopSteps = 0;
    while (forwardSpeed(car) > 0.05 && stopSteps < 100) {
        step();
        ++stopSteps;
    }
    EXPECT_LT(stopSteps, 100) << "brakes to a stop";
    step(40);
    EXPECT_LT(forwardSpeed(car), -1.0) << "the brake held at rest reverses";

    // Rolling forward again, the right key turns the car to the right (clockwise from above).
    car->respawn(v3(32, 0.9, 8), v3(32, 0.9, 40));
    step(20);
    keys(car, true, false);
    step(20);
    const double before = heading(car);
    keys(car, true, false, false, true);
    step(20);
    EXPECT_GT(heading(car) - before, 0.15) << "steers right";

    // On its roof the car is put back on the path, upright, once the limit has passed.
    car->respawn(v3(32, 0.9, 20), v3(32, 0.9, 40));
    keys(car, false, false);
    TScQuaternion roof;
    roof.setRotationZ(fx(M_PI));
    car->getBody()->getState().orientation = roof;
    car->getBody()->getState().position = v3(32, 1.2, 20);
    TScMatrix4 m;
    car->getBody()->getTransform(m);
    int32_t roofSteps = 0;
    while (car->getRunningTime() >= roofSteps * clock.getStep() && roofSteps < 200) {
        step();
        ++roofSteps;
    }
    EXPECT_GT(roofSteps, 30) << "lies on its roof for the limit first";
    EXPECT_LT(roofSteps, 200) << "respawned";
    step(40);
    EXPECT_TRUE(onFourWheels(car));
}

// The game draws unlit: a part's colour reaches the screen only through its vertex colours, which
// tint the body's paint texture.
TEST_P(DemoCarTest, PartsCarryTheirColoursInTheirVertices) {
    const std::string text = sourceText(kPack + "/cars/p1/cars/" + GetParam() + ".car");
    auto colour = [&](const std::string& key) {
        const size_t at = text.find("\n" + key + " = ");
        EXPECT_NE(at, std::string::npos) << key;
        return at == std::string::npos
                   ? 0u
                   : 0xFF000000u | uint32_t(std::stoul(text.substr(at + key.size() + 4), nullptr, 16));
    };
    const uint32_t body = colour("body.colour"), cabin = colour("cabin.colour");
    const uint32_t glass = colour("glass.colour"), wheel = colour("wheel.colour");
    ASSERT_NE(loadDemoCar(GetParam()), nullptr);
    const struct {
        const char* node;
        std::vector<uint32_t> colours;  // by sub-mesh
    } parts[] = {
        {"Hull", {body, cabin}},
        {"Hull_LD", {body}},
        {"windows", {glass}},
        {"LF_tire", {wheel, body}},
    };
    for (const auto& p : parts) {
        SCOPED_TRACE(p.node);
        auto* geometry = static_cast<TSeGraphGeometry*>(graph->findByName(p.node));
        ASSERT_NE(geometry, nullptr);
        TSeGraphDrawable* drawable = geometry->getActiveDrawable();
        ASSERT_TRUE(drawable && drawable->getTypeId() == TSE_OBJECT_MESH);
        auto* mesh = static_cast<TSeGraphMesh*>(drawable);
        ASSERT_EQ(mesh->getSubMeshCount(), int32_t(p.colours.size()));
        for (int32_t i = 0; i < mesh->getSubMeshCount(); ++i) {
            const TScVertexBuffer* vertices = mesh->getSubMesh(i).vertexBuffer;
            ASSERT_TRUE(vertices && vertices->colour && vertices->count > 0) << "sub-mesh " << i;
            for (int32_t v = 0; v < vertices->count; ++v)
                ASSERT_EQ(vertices->colour[v], p.colours[size_t(i)]) << "sub-mesh " << i << ", vertex " << v;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cars, DemoCarTest, testing::Values("bolt", "dune", "ram"));

// The buggy turns tighter and picks up speed sooner; the truck is faster once under way.
TEST_F(DemoCarTest, BuggyAndTruckHandleApart) {
    struct Run {
        double turn, early, late;
    };
    auto drive = [this](const char* name) {
        Run run{};
        Car* car = loadDemoCar(name);
        if (!car)
            return run;
        step(50);
        keys(car, true, false);
        step(25);
        run.early = forwardSpeed(car);
        step(50);
        run.late = forwardSpeed(car);
        car->respawn(v3(32, 0.9, 8), v3(32, 0.9, 40));
        step(20);
        keys(car, true, false);
        step(15);
        const double before = heading(car);
        keys(car, true, false, false, true);
        step(15);
        run.turn = heading(car) - before;
        TearDown();
        SetUp();
        return run;
    };
    const Run buggy = drive("dune");
    const Run truck = drive("ram");
    EXPECT_GT(buggy.turn, truck.turn * 1.3) << buggy.turn << " " << truck.turn;
    EXPECT_GT(buggy.early, truck.early) << buggy.early << " " << truck.early;
    EXPECT_GT(truck.late, buggy.late) << truck.late << " " << buggy.late;
}
