// The scene timeline over a small scene built in code (two cameras, a helper, a geometry with a
// particle system, two PRS animation groups) whose scene time the test sets: one table of scripts
// with the states they lead to at chosen times, with pauses and resumes between; malformed lines;
// the text drawn through a printer; the music player; sounds reaching the mixer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/TScAudio.h"
#include "engine/scene/nodes/TSeGraphHelper.h"
#include "engine/scene/timeline/TSeSceneTimeline.h"
#include "engine/scene/timeline/TSeTimelineActions.h"
#include "tests/engine/gui/GuiTestSupport.h"
#include "tests/engine/scene/loader/LoaderTestSupport.h"
#include "tests/engine/scene/sound/SoundTestSupport.h"
#include "tests/engine/scene/timeline/TimelineTestSupport.h"
#include "tools/lib/audio/WavWriter.h"

namespace {

using tse_loader_test::LoaderScene;

using namespace tse_timeline_test;

// The timeline scene over a resource manager, with a scratch data root and a clock the test sets.
class TimelineScene : public LoaderScene {
public:
    // The base class is built before the members, so graph already exists when buildTimelineScene
    // fills it. The clock starts at 0, so the times in a script and the times a test sets count
    // from the same point.
    TimelineScene() : objects(buildTimelineScene(graph.get())) { clock.time = 0; }
    // What the actions can change, as space-separated key=value tokens.
    std::string state(const TSeSceneTimeline& timeline) const {
        // A missing or nameless camera shows as "?", so a bad index makes a test fail with a
        // readable token instead of a crash.
        const TSeGraphObject* camera = graph->getObject(graph->getActiveCameraIndex());
        std::string s = "camera=" + std::string(camera && camera->getName() ? camera->getName() : "?");
        std::string text = timeline.getText() ? timeline.getText() : "-";
        // Tokens are split at spaces, so the text must not contain one: "Hello world\nbye" becomes
        // "Hello_world|bye". A null text has already become "-".
        for (char& c : text) c = c == ' ' ? '_' : c == '\n' ? '|' : c;
        s += " text=" + text + "@" + std::to_string(timeline.getTextX()) + "," +
             std::to_string(timeline.getTextY());
        // Index 4 is the geometry "box" that buildTimelineScene creates; the two must change
        // together.
        s += std::string(" box=") + (graph->getNode(4)->isEnabled() ? "on" : "off");
        for (int32_t i = 0; i < 2; ++i) {
            TScFixed speed;
            objects.spin[i]->getSpeed(speed);
            // Each group shows as time/speed, the speed as raw 16.16 fixed point: 65536 is 1.0,
            // 98304 is 1.5 and 32768 is 0.5.
            s += " spin" + std::to_string(i + 1) + "=" + std::to_string(objects.spin[i]->getCurrentTime()) +
                 "/" + std::to_string(speed.raw());
        }
        s += " sparks=" + std::to_string(objects.system->getLiveCount());
        // The log is never emptied, so a step has to name every call since the scene was built,
        // not just the latest one.
        s += " music=" + music.log();
        return s;
    }

    TimelineObjects objects;
    // The timeline calls the player once more when it is deleted, so the player has to outlive it.
    // The tests declare the scene before the timeline, which destroys the timeline first.
    RecordingMusicPlayer music;
    tsc_test::MeasuringPrinter printer;
};

// Every space-separated fragment of `want` is a token of `state`.
::testing::AssertionResult holds(const std::string& state, const std::string& want) {
    // The added spaces let the first and last tokens match like the others, and make a match cover
    // a whole token: "sparks=2" is not found in "sparks=20".
    const std::string padded = " " + state + " ";
    size_t at = 0;
    while (at < want.size()) {
        size_t end = want.find(' ', at);
        if (end == std::string::npos)
            end = want.size();
        const std::string token = want.substr(at, end - at);
        if (!token.empty() && padded.find(" " + token + " ") == std::string::npos)
            return ::testing::AssertionFailure() << "missing " << token << " in " << state;
        // After the last token end equals the size, so this steps past it and ends the loop. An
        // empty want never enters the loop and holds for any state, which the PAUSE and RESUME
        // steps rely on.
        at = end + 1;
    }
    return ::testing::AssertionSuccess();
}

class TSeSceneTimelineTest : public ::testing::Test {
protected:
    // A timeline with both player and printer attached, as text and music lines fail to load
    // without them. Tests that need one missing call create themselves.
    std::unique_ptr<TSeSceneTimeline> timeline(TimelineScene& scene) {
        std::unique_ptr<TSeSceneTimeline> t(TSeSceneTimeline::create(scene.graph.get()));
        t->setMusicPlayer(&scene.music);
        t->setTextPrinter(&scene.printer);
        return t;
    }
};

TEST_F(TSeSceneTimelineTest, ScriptsRunTheirActionsInTimeOrder) {
    enum Op { RUN, PAUSE, RESUME, UPDATE_SPARKS };
    struct Step {
        // Scene time, not script time: the two drift apart after a pause, a resume or a rewind.
        int32_t time;
        Op op;
        const char* want;
    };
    // Steps usually sit on both sides of a line's time, since a line runs once the time reaches
    // it: 499 keeps cam1, 500 gives cam2. Animation times are offsets from the track's start, so
    // 250 puts spin1 at 100 + 250 = 350 and spin2 at 300 + 250 = 550. A rewind returns them to 100
    // and 300 but leaves the rate as it was.
    struct Case {
        const char* what;
        const char* script;
        std::vector<Step> steps;
    } cases[] = {
        {"equal times keep the order of their lines",
         "2000 enable_text 0 0 first\n1000 enable_text 0 0 second\n1000 enable_text 0 0 third\n",
         {{999, RUN, "text=-@0,0"}, {1000, RUN, "text=third@0,0"}, {2000, RUN, "text=first@0,0"}}},
        {"a camera switch, a comment and CRLF endings",
         "# switch to the second camera\r\n500 camera cam2\r\n\r\n",
         {{0, RUN, "camera=cam1"}, {499, RUN, "camera=cam1"}, {500, RUN, "camera=cam2"}}},
        {"disable and enable",
         "100 disable box\n200 enable box\n",
         {{150, RUN, "box=off"}, {250, RUN, "box=on"}}},
        {"every group's time from its start",
         "1000 animation_time_all 250\n",
         {{999, RUN, "spin1=100/65536 spin2=300/65536"}, {1000, RUN, "spin1=350/65536 spin2=550/65536"}}},
        {"one group's time, rate and rewind",
         "100 animation_time spin2 40\n200 animation_rate spin1 1.5\n300 animation_rewind spin2\n",
         {{100, RUN, "spin1=100/65536 spin2=340/65536"},
          {200, RUN, "spin1=100/98304 spin2=340/65536"},
          {300, RUN, "spin2=300/65536"}}},
        {"every group's rate and rewind",
         "0 animation_time_all 70\n100 animation_rate_all 0.5\n200 animation_rewind_all\n",
         {{100, RUN, "spin1=170/32768 spin2=370/32768"}, {200, RUN, "spin1=100/32768 spin2=300/32768"}}},
        {"a text with spaces and a line break, then none",
         "0 enable_text 10 20 Hello_world;bye\n50 disable_text\n",
         {{0, RUN, "text=Hello_world|bye@10,20"}, {50, RUN, "text=-@0,0"}}},
        {"music 5 plays, 300 stops; each line stops the player as it is read",
         "100 music 5\n200 music 300\n",
         {{0, RUN, "music=stop;stop;"},
          {100, RUN, "music=stop;stop;play_5;"},
          {200, RUN, "music=stop;stop;play_5;stop;"}}},
        {"a script ending with a rewind repeats",
         "0 enable_text 0 0 a\n2500 enable_text 0 0 b\n5000 rewind\n",
         {{0, RUN, "text=a@0,0"},
          {2500, RUN, "text=b@0,0"},
          {4999, RUN, "text=b@0,0"},
          {5000, RUN, "text=a@0,0"},
          {7500, RUN, "text=b@0,0"},
          {10000, RUN, "text=a@0,0"}}},
        {"a pause is cut out of the script's time",
         "1000 enable_text 0 0 x\n2000 enable_text 0 0 y\n",
         {{1500, RUN, "text=x@0,0"},
          {1500, PAUSE, ""},
          {3000, RUN, "text=x@0,0"},
          {3500, RESUME, ""},
          {3999, RUN, "text=x@0,0"},
          {4000, RUN, "text=y@0,0"}}},
        {"resume without a pause restarts the clock and keeps what ran",
         "0 enable_text 0 0 a\n1000 enable_text 0 0 b\n2000 enable_text 0 0 c\n",
         {{1200, RUN, "text=b@0,0"},
          {1200, RESUME, ""},
          {2500, RUN, "text=b@0,0"},
          {3200, RUN, "text=c@0,0"}}},
        {"a particle system starts over",
         "500 particle_system sparks\n",
         {{0, UPDATE_SPARKS, "sparks=2"}, {499, RUN, "sparks=2"}, {500, RUN, "sparks=0"}}},
        {"a rewind at time 0 runs once per update",
         "0 enable_text 0 0 z\n0 rewind\n",
         {{0, RUN, "text=z@0,0"}, {40, RUN, "text=z@0,0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new scene for each case, because group times, the active camera and the music log
        // would otherwise carry over into the next one.
        TimelineScene scene;
        scene.put("script.txt", std::string(c.script));
        std::unique_ptr<TSeSceneTimeline> t = timeline(scene);
        ASSERT_TRUE(t->load("script.txt"));
        for (const Step& step : c.steps) {
            // The time is set before the operation because update, pause and resume all work from
            // the current scene time.
            scene.clock.time = step.time;
            switch (step.op) {
                case RUN:
                    // One update runs every line that is due, so of two lines at 1000 the later
                    // one decides the text. A rewind takes effect within the same update: at 5000
                    // the text is already "a" again, and "b" follows at 5000 + 2500 = 7500.
                    t->update();
                    break;
                case PAUSE:
                    // The pause at 1500 and the resume at 3500 cut out 2000, so the line at 2000
                    // runs at scene time 4000, and at 3999 the script has only reached 1999.
                    t->pause();
                    break;
                case RESUME:
                    // With no pause before it, a resume at 1200 makes that moment the script's new
                    // zero: the line at 2000 then runs at 1200 + 2000 = 3200, so 2500 still shows
                    // "b".
                    t->resume();
                    break;
                case UPDATE_SPARKS:
                    // Two particles at 100 a second over 20 ms.
                    scene.objects.system->update(20 * kOne);
                    break;
            }
            EXPECT_TRUE(holds(scene.state(*t), step.want)) << "at " << step.time;
        }
    }
}

TEST_F(TSeSceneTimelineTest, MalformedLinesEndTheLoadThere) {
    struct Case {
        const char* what;
        std::string line;
    } cases[] = {
        {"two spaces give an empty token", "500  camera cam2"},
        {"a comment after a space", " # not a comment"},
        {"an unknown command", "500 zoom cam2"},
        {"a token too many", "500 camera cam2 now"},
        {"a token too few", "500 animation_time spin1"},
        {"a time that is no number", "soon camera cam2"},
        {"a number that does not parse", "500 music five"},
        {"a rate that does not parse", "500 animation_rate_all fast"},
        {"a name not found", "500 enable lamp"},
        {"a camera line naming a helper", "500 camera spot"},
        {"a sample that does not load", "500 sound missing.wav 1.0"},
        // The file exists, but a name from a script stays inside the data root.
        {"a sample named by its host path", "500 sound <root>/beep.wav 1.0"},
        {"a sample named outside the data root", "500 sound ../<folder>/beep.wav 1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TimelineScene scene;
        // A valid sample, so the two lines that name it by a path outside the data root can fail
        // only because of the name.
        scene.put("beep.wav", WavWriter::pcm16(1, 11025, std::vector<int16_t>(64, 1000)));
        std::string line = c.line;
        // The scratch root is known only at run time, so the table holds placeholders. For a root
        // /tmp/abc the folder is "abc", and ../abc/beep.wav leaves the root and comes back to the
        // same existing file.
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"<root>", scene.root},
                                         {"<folder>", scene.root.substr(scene.root.rfind('/') + 1)}}) {
            if (line.find(key) != std::string::npos)
                line.replace(line.find(key), key.size(), value);
        }
        // The tested line stands between two good ones, so the action count tells whether loading
        // stopped there, skipped the line or dropped everything.
        scene.put("script.txt", "100 camera cam2\n" + line + "\n300 disable box\n");
        std::unique_ptr<TSeSceneTimeline> t = timeline(scene);
        EXPECT_FALSE(t->load("script.txt"));
        // The line before stays; the line after was never read.
        ASSERT_EQ(t->getActionCount(), 1);
        EXPECT_EQ(t->getAction(0)->getTime(), 100);
    }

    TimelineScene scene;
    // Created directly, so neither a printer nor a music player is set.
    std::unique_ptr<TSeSceneTimeline> t(TSeSceneTimeline::create(scene.graph.get()));
    EXPECT_FALSE(t->load("none.txt"));
    // Texts and music need their printer and player.
    for (const char* line : {"0 enable_text 1 2 hi", "0 disable_text", "0 music 3"}) {
        scene.put("script.txt", std::string(line) + "\n");
        EXPECT_FALSE(t->load("script.txt")) << line;
    }
    // None of the four failed loads may leave an action behind.
    EXPECT_EQ(t->getActionCount(), 0);
}

TEST_F(TSeSceneTimelineTest, CamerasAreCheckedAgainWhenTheActionRuns) {
    TimelineScene scene;
    scene.put("script.txt", std::string("100 camera cam2\n"));
    std::unique_ptr<TSeSceneTimeline> t = timeline(scene);
    ASSERT_TRUE(t->load("script.txt"));
    // The camera goes and a helper takes its index before the line's time.
    delete scene.graph->unregisterObject(2);
    ASSERT_TRUE(TSeGraphHelper::create(scene.graph.get(), 2));
    scene.clock.time = 100;
    t->update();
    // The line was due but index 2 now holds a helper, so cam1 stays active.
    EXPECT_EQ(scene.graph->getActiveCameraIndex(), 1);
}

TEST_F(TSeSceneTimelineTest, TextIsPrintedAtHalfOpacityAndClearedWithTheActions) {
    TimelineScene scene;
    scene.put("script.txt", std::string("0 enable_text 10 20 Hello_world;bye\n"));
    std::unique_ptr<TSeSceneTimeline> t = timeline(scene);
    ASSERT_TRUE(t->load("script.txt"));
    std::unique_ptr<TScSurface> target(TScSurface::create(8, 8, 0));
    t->drawText(target.get());
    // Loading runs nothing, not even a line at time 0; the text appears only after the first
    // update.
    EXPECT_TRUE(scene.printer.prints.empty());
    t->update();
    t->drawText(target.get());
    ASSERT_EQ(scene.printer.prints.size(), 1u);
    // This refers into the printer's vector, so it is read only before the next drawText, which
    // could add an entry and move the elements.
    const tsc_test::MeasuringPrinter::Print& p = scene.printer.prints[0];
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 20);
    EXPECT_EQ(p.text, "Hello world\nbye");
    EXPECT_EQ(p.mode, int32_t(BLEND_COPY));
    // Half of 255, rounded down.
    EXPECT_EQ(p.opacity, 127);
    EXPECT_FALSE(p.clipped);
    t->clear();
    EXPECT_EQ(t->getText(), nullptr);
    t->drawText(target.get());
    // The count is still 1, so without a text drawText does not call the printer at all.
    EXPECT_EQ(scene.printer.prints.size(), 1u);
    // Deleting the timeline stops its music.
    t.reset();
    // The script has no music line, so this single stop is the only call in the timeline's whole
    // life. The player belongs to the scene and can still be read here.
    EXPECT_EQ(scene.music.log(), "stop;");
}

class TSeSceneTimelineSoundTest : public tse_sound_test::MixerFixture {};

TEST_F(TSeSceneTimelineSoundTest, SoundsPlayTheSharedSampleAtTheScaledVolume) {
    TimelineScene scene;
    scene.put("beep.wav", WavWriter::pcm16(1, 11025, std::vector<int16_t>(2048, 1000)));
    scene.put("script.txt", std::string("100 sound beep.wav 0.5\n200 sound beep.wav 0.75\n"));
    std::unique_ptr<TSeSceneTimeline> t(TSeSceneTimeline::create(scene.graph.get()));
    ASSERT_TRUE(t->load("script.txt"));
    // Two lines name the same file, yet the manager holds one resource: the second line reuses the
    // first one's sample.
    EXPECT_EQ(scene.resources->getResourceCount(), 1);
    // Set after the load, so sounds already read from the script must still follow it.
    t->setSoundVolume(TScFixed::fromRaw(kOne / 2));
    for (int32_t i = 0; i < 2; ++i) {
        scene.clock.time = 100 * (i + 1);
        t->update();
        // The cast holds because the script contains only sound lines. Action i is the line at
        // time 100 * (i + 1).
        auto* action = static_cast<TSeTimelineSoundAction*>(t->getAction(i));
        ASSERT_NE(action->getHandle(), 0u);
        EXPECT_TRUE(TScAudio::isPlaying(action->getHandle()));
        // The line's volume times the timeline's: 0.5 gives 32768 / 2 = 16384 and 0.75 gives 49152
        // / 2 = 24576.
        EXPECT_EQ(TScAudio::getVolume(action->getHandle()).raw(), (i == 0 ? kOne / 2 : 3 * kOne / 4) / 2);
        EXPECT_FLOAT_EQ(TScAudio::getFrequency(action->getHandle()), 11025.0f);
    }

    // Without a resource manager there is nobody to keep the sample.
    scene.graph->setResourceManager(nullptr);
    // The same script loaded above, so only the absent manager can make it fail.
    EXPECT_FALSE(t->load("script.txt"));
    // Put back so that the timeline and the scene are torn down with the manager they were set up
    // with.
    scene.graph->setResourceManager(scene.resources.get());
}

}  // namespace
