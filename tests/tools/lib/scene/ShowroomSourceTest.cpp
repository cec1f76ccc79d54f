// The car choice's showroom: the scene built from its description, loaded by the engine's graph
// loader, has its camera circle the turntable's axis once per turn, aiming at it; and a mistake in
// the description names the file and key.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "engine/scene/nodes/TSeGraphCamera.h"
#include "tests/engine/scene/loader/LoaderTestSupport.h"
#include "tests/tools/lib/SourceTestSupport.h"
#include "tools/lib/SourceDescription.h"
#include "tools/lib/scene/ShowroomSource.h"

using namespace tsc_tools;

namespace {

// A good description with `changes` applied (an empty value drops the key).
std::string showroomText(const std::map<std::string, std::string>& changes = {}) {
    return tsc_test::sourceText({{"camera.distance", "5"},
                                 {"camera.height", "2"},
                                 {"camera.aim", "0.5"},
                                 {"camera.fov", "0.8"},
                                 {"camera.far", "60"},
                                 {"turn.time", "8000"}},
                                changes);
}

// Loads the scene built from the description into the loader test's graph.
class ShowroomTest : public testing::Test {
protected:
    TSeGraphCamera* load(const std::string& text) {
        scene.put("showroom.source", text);
        SourceDescription description;
        std::string error;
        Bytes bytes;
        if (!description.load(scene.path("showroom.source"), &error) ||
            !buildShowroomScene(description, &bytes, &error)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        scene.put("showroom.scene", bytes);
        if (!scene.load("showroom.scene")) {
            ADD_FAILURE() << scene.error();
            return nullptr;
        }
        TSeGraphObject* camera = scene.graph->findByName("Camera");
        if (!camera || camera->getTypeId() != TSE_OBJECT_CAMERA) {
            ADD_FAILURE() << "no camera named Camera";
            return nullptr;
        }
        return static_cast<TSeGraphCamera*>(camera);
    }
    // The camera's world position once the scene has run to `ms`: one tick step at that time.
    TScVector3 at(TSeGraphCamera* camera, int32_t ms) {
        scene.clock.time = ms;
        scene.clock.visit(scene.graph->getRoot());
        scene.graph->updateRenderPass(nullptr);
        return camera->getWorldPosition();
    }

    tse_loader_test::LoaderScene scene;
};

}  // namespace

TEST_F(ShowroomTest, TheCameraCirclesTheAxisOncePerTurnAimingAtIt) {
    TSeGraphCamera* camera = load(showroomText());
    ASSERT_NE(camera, nullptr);
    // Every 1000 ms an eighth of the turn: half the samples fall between two keys.
    const double pi = std::acos(-1.0);
    const double chord = 2 * 5 * std::sin(pi / 8);
    TScVector3 previous = at(camera, 0);
    const TScVector3 start = previous;
    for (int32_t ms = 1000; ms <= 9000; ms += 1000) {
        SCOPED_TRACE(ms);
        const TScVector3 p = at(camera, ms);
        const double x = p.x.toFloat(), y = p.y.toFloat(), z = p.z.toFloat();
        EXPECT_NEAR(std::sqrt(x * x + z * z), 5.0, 0.02) << "off the circle";
        EXPECT_NEAR(y, 2.0, 0.01);
        const double dx = x - previous.x.toFloat(), dz = z - previous.z.toFloat();
        EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), chord, 0.02) << "not an eighth of a turn on";
        previous = p;
        if (ms == 4000) {
            // Half a turn: the opposite side.
            EXPECT_NEAR(x, -start.x.toFloat(), 0.02);
            EXPECT_NEAR(z, -start.z.toFloat(), 0.02);
        }
        if (ms == 8000) {
            // A whole turn: back where it started, and on round again.
            EXPECT_NEAR(x, start.x.toFloat(), 0.02);
            EXPECT_NEAR(z, start.z.toFloat(), 0.02);
        }
    }
    EXPECT_NEAR(start.x.toFloat(), 0.0, 0.01);
    EXPECT_NEAR(start.z.toFloat(), -5.0, 0.01);
    // It looks at the point on the axis.
    const TSeGraphObject* target = camera->getTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_STREQ(target->getName(), "TurntableAxis");
}

TEST(compileShowroomSource, MistakesNameTheFileAndKey) {
    tsc_test::ScratchFileSystem files;
    const ContentOptions options;
    const struct {
        std::map<std::string, std::string> changes;
        const char* error;
    } cases[] = {
        {{{"camera.aim", ""}}, "camera.aim: missing"},
        {{{"camera.distance", "0.1"}}, "camera.distance: expected"},
        {{{"turn.time", "10"}}, "turn.time: expected"},
        {{{"camera.spin", "1"}}, "camera.spin: unknown key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        files.put("source", showroomText(c.changes));
        std::string error;
        EXPECT_FALSE(compileShowroomSource(options, files.path("source"), files.path("out.scene"), &error));
        EXPECT_NE(error.find(files.path("source")), std::string::npos) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_FALSE(files.has("out.scene"));
    }
}
