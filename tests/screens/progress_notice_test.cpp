// The main menu tells the player, once, that part of the saved progress could not be read.
#include "content/screens_content.h"
#include "engine/prefs.h"
#include "screens/ui_manager_menu_v2.h"
#include "tests/screens/screens_fixture.h"

namespace {

class ProgressNotice : public screenstest::ScreensTest {
protected:
    void OpenMenu() {
        AddManagers(10);
        AddTimer();
        profile().firstLoadingSplash = false;
        hopper::content::AddMenuV2(world());
        Frames(1);
    }
};

TEST_F(ProgressNotice, ShownOnceWhenTheStoreLostSomething) {
    for (bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "something unreadable" : "all read");
        NewInstall();
        if (lost) engine::PlayerPrefs::ReportUnreadable();  // as the storage does while loading
        OpenMenu();
        EXPECT_EQ(Shown("panelProgressUnreadable"), lost);
        if (!lost) continue;
        EXPECT_EQ(TextOf("btnCloseProgressUnreadable"), "OK");
        ASSERT_TRUE(Tap("btnCloseProgressUnreadable"));
        EXPECT_FALSE(Shown("panelProgressUnreadable"));
        EXPECT_EQ(Count("button"), 1);

        // Told once: a later visit to the menu in this session stays quiet.
        EXPECT_FALSE(engine::PlayerPrefs::SomethingWasUnreadable());
    }
}

}  // namespace
