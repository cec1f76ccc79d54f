// The car builder's source: a good description compiles, and every mistake names the file and key
// instead of making a model the game would stop on. What the model holds is shown by loading the
// demo cars (tests/game/race/car/DemoCarTest.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/engine/core/FileTestSupport.h"
#include "tests/tools/lib/SourceTestSupport.h"
#include "tools/lib/scene/CarSource.h"

using namespace tsc_test;
using namespace tsc_tools;

namespace {

// A good description with `changes` applied (an empty value drops the key).
std::string carText(const std::map<std::string, std::string>& changes = {}) {
    // The listed keys are the base and the changes go on top of it, so a case states only what
    // differs from a complete description.
    return sourceText(
        {
            {"body", "-0.8, -0.1, -1.6, 0.8, 0.3, 1.6"},
            {"cabin", "-0.6, 0.3, -0.8, 0.6, 0.7, 0.4"},
            {"wheel.front", "0.78, -0.2, 1.1"},
            {"wheel.rear", "0.78, -0.2, -1.1"},
            {"wheel.radius", "0.34"},
            {"wheel.width", "0.26"},
            {"body.colour", "0x2A6BD8"},
            {"cabin.colour", "0x1E3C78"},
            {"glass.colour", "0x16202E"},
            {"wheel.colour", "0x1A1A1A"},
            {"body.texture", "paint.tga"},
            {"shadow.texture", "shadow.tga"},
            {"camera.chase", "0, 2, -6"},
            {"camera.cockpit", "0, 0.7, 0.1"},
            {"camera.target", "0, 0.7, 1.6"},
            {"camera.fov", "0.9"},
            {"camera.far", "400"},
        },
        changes);
}

}  // namespace

// The unchanged description has to compile first: only then does a failure further down come from
// the change its case makes, not from the base text.
TEST(compileCarSource, MistakesNameTheFileAndKey) {
    ScratchFileSystem files;
    const ContentOptions options;
    // Gives an empty string when the source compiles and the compiler's message when it does not.
    // All calls share the same two file names, so a model left by one call would still be there
    // during the next.
    auto compile = [&](const std::string& text) {
        files.put("source", text);
        std::string error;
        return compileCarSource(options, files.path("source"), files.path("car.model"), &error) ? "" : error;
    };
    ASSERT_EQ(compile(carText()), "");
    EXPECT_TRUE(files.has("car.model"));
    // The cases below expect no model on disk; the one from the good run would fail their last
    // check if it stayed.
    std::filesystem::remove(files.path("car.model"));

    // Each case changes one key, and its text need only be part of the message. Front wheels at z
    // -1.2 are refused because the rear ones stand at -1.1, while "spoiler" is a key the base
    // lacks, so the change adds it.
    const struct {
        std::map<std::string, std::string> changes;
        const char* error;
    } cases[] = {
        {{{"cabin", ""}}, "cabin: missing"},
        {{{"body", "-0.8, -0.1, -1.6, 0.8, 0.3"}}, "body: expected 6 items"},
        {{{"body", "0.8, -0.1, -1.6, -0.8, 0.3, 1.6"}}, "body: each minimum must lie below its maximum"},
        {{{"camera.chase", "0, 2, x"}}, "camera.chase: expected numbers"},
        {{{"wheel.front", "-0.78, -0.2, 1.1"}}, "wheel.front: the right wheel lies at x above 0"},
        {{{"wheel.front", "0.78, -0.2, -1.2"}}, "wheel.front: the front wheels lie ahead"},
        {{{"wheel.radius", "0"}}, "wheel.radius: expected"},
        {{{"camera.fov", "3.5"}}, "camera.fov: expected"},
        {{{"body.texture", "../paint.tga"}}, "body.texture: expected a plain file name"},
        {{{"body.colour", "blue"}}, "body.colour: expected a colour"},
        {{{"spoiler", "yes"}}, "spoiler: unknown key"},
    };
    for (const auto& c : cases) {
        const std::string error = compile(carText(c.changes));
        SCOPED_TRACE(c.error);
        EXPECT_NE(error.find(files.path("source") + ": "), std::string::npos) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // A refused source must leave no output file behind.
        EXPECT_FALSE(files.has("car.model"));
    }
}
