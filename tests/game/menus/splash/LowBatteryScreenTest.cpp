// The low-battery notice: its text moves out of the label and prints wrapped inside the label's
// rectangle; "ok" and back go on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/menus/splash/LowBatteryScreen.h"
#include "tests/game/menus/MenusTestSupport.h"

using namespace menus_test;

namespace {
class LowBatteryScreenTest : public MenusTest {};
}  // namespace

TEST_F(LowBatteryScreenTest, MovesTheNoticeOutOfItsLabelAndPrintsItThere) {
    start();
    auto* notice = enter(LowBatteryScreen::create(&device, graph));
    EXPECT_STREQ(notice->getNotice(), "Charge me now") << "the label's localised text";
    EXPECT_STREQ(labelText("text"), "");
    auto* printer = static_cast<menu_test::CellPrinter*>(menuLabel(*screen, "text")->getPrinter());
    printer->prints.clear();
    notice->paint();
    EXPECT_NE(std::find(printer->prints.begin(), printer->prints.end(), "20,30 Charge me now"),
              printer->prints.end());

    activate("ok");
    EXPECT_EQ(requested(), 60);
    EXPECT_TRUE(throughBlank());
    gameData->cancelRequest();
    press(kBack);
    EXPECT_EQ(requested(), 60);
    notice->leave();
    EXPECT_EQ(notice->getNotice(), nullptr);
}
