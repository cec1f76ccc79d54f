// A car's motion repeats exactly: a fixed key sequence of 1000 steps over the sloped segment (and
// off it, and back by respawns) ends in the same state words in this process, run twice, and in
// two fresh processes of this binary.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/engine/net/HelperProcess.h"
#include "tests/game/race/car/CarTestSupport.h"

using namespace car_test;

namespace {

constexpr const char* kRole = "car-determinism";

class CarDeterminismTest : public CarTest {
protected:
    // The final state of racer 0's car after the key sequence, as hex words.
    std::string drive() {
        Car* car = raceCar();
        if (!car)
            return "";
        car->respawn(v3(80, 2.5, 20), v3(110, 5.5, 40));
        CarControl* keys = car->getDriver();
        for (int32_t i = 0; i < 1000; ++i) {
            const int32_t phase = i / 40;
            keys->setAccelerating(phase % 5 != 4);
            keys->setBraking(phase % 5 == 4);
            keys->setLeft(phase % 3 == 1);
            keys->setRight(phase % 7 == 2);
            keys->setNitro(phase % 6 == 0);
            step();
        }
        const TSeRigidBodyState& s = car->getBody()->getState();
        const TScFixed words[] = {
            s.position.x,          s.position.y,        s.position.z,        s.orientation.x,
            s.orientation.y,       s.orientation.z,     s.orientation.w,     s.linearMomentum.x,
            s.linearMomentum.y,    s.linearMomentum.z,  s.angularMomentum.x, s.angularMomentum.y,
            s.angularMomentum.z,   car->getRpm(),       car->getSteering(),  car->getNitroAmount(),
            car->getNitroCharge(), car->getCondition(), car->getProgress()};
        std::string out;
        char word[16];
        for (TScFixed w : words) {
            std::snprintf(word, sizeof word, "%08x ", static_cast<uint32_t>(w.raw()));
            out += word;
        }
        std::snprintf(word, sizeof word, "%d %d", car->getGear(), car->getRunningTime());
        return out + word;
    }
    // The state line of a helper process's output.
    static std::string stateLine(const std::string& output) {
        const size_t at = output.find("STATE ");
        return at == std::string::npos ? "" : output.substr(at + 6, output.find('\n', at) - at - 6);
    }
};

}  // namespace

// Run by the test below in a process of its own.
TEST_F(CarDeterminismTest, Helper) {
    if (!tsc_test::helperRole() || std::string(tsc_test::helperRole()) != kRole)
        GTEST_SKIP() << "runs as a helper process only";
    std::printf("STATE %s\n", drive().c_str());
}

TEST_F(CarDeterminismTest, SameStateInEveryRunAndProcess) {
    const std::string first = drive();
    ASSERT_FALSE(first.empty());
    TearDown();
    SetUp();
    EXPECT_EQ(drive(), first) << "a second run in this process";
    for (int32_t n = 0; n < 2; ++n) {
        tsc_test::HelperProcess helper;
        const std::string output = path("helper-" + std::to_string(n) + ".txt");
        ASSERT_TRUE(helper.start("CarDeterminismTest.Helper",
                                 {std::string(tsc_test::kHelperRole) + "=" + kRole}, output));
        EXPECT_EQ(helper.wait(60000), 0);
        EXPECT_EQ(stateLine(helper.output()), first) << "process " << n << ":\n" << helper.output();
    }
}
