/*
 * Runs a script of timed actions against the scene clock. load reads a text file line by line,
 * parseLine turns each command into an action, and insertAction files it by time, so the list is
 * in playing order. update then executes those whose time has come, with m_nextAction marking the
 * first one not yet run. The timeline owns its actions, while the graph, the printer and the music
 * player are only used. Printer and music player must be set before load, because lines that need
 * them are refused otherwise.
 */
#include "engine/scene/timeline/TSeSceneTimeline.h"

#include <cstring>
#include <new>

#include "engine/audio/TScAudio.h"
#include "engine/audio/TScAudioSample.h"
#include "engine/core/containers/TScDynamicArray.h"
#include "engine/core/io/TScFile.h"
#include "engine/core/io/TScSettings.h"
#include "engine/core/text/TScString.h"
#include "engine/core/text/TScTokenizer.h"
#include "engine/graphics/layer2d/TScPrinter.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/nodes/TSeGraphObject.h"
#include "engine/scene/resources/TSeGraphResourceManager.h"
#include "engine/scene/resources/TSeResourceHolder.h"
#include "engine/scene/resources/TSeResourceKey.h"
#include "engine/scene/timeline/TSeMusicPlayer.h"
#include "engine/scene/timeline/TSeTimelineActions.h"

namespace {

constexpr int32_t kInitialActions = 10;

// The text of an enable_text line with '_' as a space and ';' as a line break (new[]), or null.
char* displayText(const char* token) {
    // Tokens are split at spaces, so a script writes Lap_1;Go for the two lines Lap 1 and Go. The
    // loop runs to i = n to copy the closing zero.
    const size_t n = std::strlen(token);
    char* text = new (std::nothrow) char[n + 1];
    if (!text)
        return nullptr;
    for (size_t i = 0; i <= n; ++i) text[i] = token[i] == '_' ? ' ' : token[i] == ';' ? '\n' : token[i];
    return text;
}

bool parseInt(const TScTokenizer& tokens, int32_t index, int32_t* out) {
    // *out is overwritten even when the token is no number, so callers go by the result.
    bool ok = false;
    *out = tscParseInt(tokens.getToken(index), &ok);
    return ok;
}

bool parseFixed(const TScTokenizer& tokens, int32_t index, TScFixed* out) {
    bool ok = false;
    *out = TScFixed(tscParseFloat(tokens.getToken(index), &ok));
    return ok;
}

}  // namespace

TSeSceneTimeline* TSeSceneTimeline::create(TSeGraph* graph) {
    TSeSceneTimeline* timeline = new (std::nothrow) TSeSceneTimeline();
    if (!timeline)
        return nullptr;
    timeline->m_graph = graph;
    // The array holds bare pointers and frees no action itself, which is why the timeline's clear
    // deletes them one by one.
    timeline->m_actions = new (std::nothrow) TScDynamicArray(int32_t(sizeof(TSeTimelineAction*)));
    if (!timeline->m_actions || !timeline->m_actions->allocate(kInitialActions)) {
        delete timeline;
        return nullptr;
    }
    timeline->m_startTime = timeline->sceneTime();
    return timeline;
}

TSeSceneTimeline::~TSeSceneTimeline() {
    if (m_actions)
        clear();
    if (m_musicPlayer)
        m_musicPlayer->stop();
    delete m_actions;
}

int32_t TSeSceneTimeline::sceneTime() const {
    return m_graph ? m_graph->getTime() : 0;
}

int32_t TSeSceneTimeline::getActionCount() const {
    return m_actions->size();
}

TSeTimelineAction* TSeSceneTimeline::getAction(int32_t i) const {
    return *static_cast<TSeTimelineAction* const*>(m_actions->get(i));
}

// --- Loading -------------------------------------------------------------------------------------

bool TSeSceneTimeline::load(const char* path) {
    TScFile* file = TScFile::open(path, "rb", TSC_FILE_SOURCE_DEFAULT);
    if (!file)
        return false;
    int32_t size = -1;
    if (file->seek(0, 2) == 0)
        size = file->tell();
    bool ok = size >= 0 && file->seek(0, 0) == 0;
    TScTokenizer tokens;
    // The first bad line ends the load with false, but the actions of the lines before it stay in
    // the list.
    while (ok && file->tell() >= 0 && file->tell() < size) {
        char* line = readLine(file);
        if (!line) {
            ok = false;
            break;
        }
        if (line[0] != '\0' && line[0] != '#')
            ok = tokens.tokenize(line, " ") && parseLine(tokens);
        delete[] line;
    }
    file->close();
    return ok;
}

char* TSeSceneTimeline::readLine(TScFile* stream) {
    // The settings reader splits lines the same way.
    return TScSettings::readLine(stream);
}

bool TSeSceneTimeline::equals(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

int32_t TSeSceneTimeline::findNodeIndex(const char* name) const {
    const TSeGraphObject* object = m_graph && name ? m_graph->findByName(name) : nullptr;
    return object ? object->getIndex() : -1;
}

TScAudioBuffer* TSeSceneTimeline::sharedSample(const char* path) {
    TSeGraphResourceManager* resources = m_graph ? m_graph->getResourceManager() : nullptr;
    // The file number forms the key under which a sample is shared, so a path without a number
    // yields no sample.
    const int32_t number = resources ? resources->getFileNumber(path) : -1;
    if (number < 0)
        return nullptr;
    const TSeResourceKey key = tseFileResourceKey(static_cast<uint16_t>(number));
    if (TSeResourceHolder* holder = resources->findResource(key))
        return holder->getSample();  // null when the file was shared as something else
    TScAudioSample* sample = TScAudio::loadWav(path);
    TSeResourceHolder* holder = sample ? TSeResourceHolder::forSample(sample) : nullptr;
    if (holder) {
        // Looking the key up again tells whether the holder went in. If it did not, holder and
        // sample are both freed and the sound line fails.
        resources->putResource(key, holder);
        // The map keeps its previous state when it cannot make the entry.
        if (resources->findResource(key) == holder)
            return sample;
        delete holder;
    }
    delete sample;
    return nullptr;
}

bool TSeSceneTimeline::parseLine(const TScTokenizer& tokens) {
    const int32_t count = tokens.getCount();
    int32_t time = 0;
    if (count < 2 || !parseInt(tokens, 0, &time))
        return false;
    const char* command = tokens.getToken(1);
    // Time and command count as tokens too: 1500 camera front has 3. A known command with a
    // missing or extra argument therefore matches nothing and the line is refused.
    auto is = [&](const char* name, int32_t tokenCount) {
        return count == tokenCount && equals(command, name);
    };
    // Lines that name a graph object name it in token 2.
    const int32_t index = count > 2 ? findNodeIndex(tokens.getToken(2)) : -1;
    TSeGraph* graph = m_graph;
    TSeTimelineAction* action = nullptr;
    int32_t number = 0;
    TScFixed value;

    if (is("camera", 3)) {
        // Any other object would leave the graph rendering through something that is no camera.
        const TSeGraphObject* object = graph ? graph->getObject(index) : nullptr;
        if (!object || object->getTypeId() != TSE_OBJECT_CAMERA)
            return false;
        action = new (std::nothrow) TSeTimelineCameraAction(time, graph, index);
    } else if (is("enable", 3) || is("disable", 3)) {
        if (index < 0)
            return false;
        action = new (std::nothrow) TSeTimelineEnableAction(time, graph, index, equals(command, "enable"));
    } else if (is("animation_time", 4)) {
        // findNodeIndex gives -1 for an unknown name, and -1 is also what the _all commands pass.
        // Without this test a misspelled name would build the same action as animation_time_all.
        if (index < 0 || !parseInt(tokens, 3, &number))
            return false;
        action = new (std::nothrow) TSeTimelineAnimationTimeAction(time, graph, index, number);
    } else if (is("animation_time_all", 3)) {
        if (!parseInt(tokens, 2, &number))
            return false;
        action = new (std::nothrow) TSeTimelineAnimationTimeAction(time, graph, -1, number);
    } else if (is("animation_rate", 4)) {
        if (index < 0 || !parseFixed(tokens, 3, &value))
            return false;
        action = new (std::nothrow) TSeTimelineAnimationRateAction(time, graph, index, value);
    } else if (is("animation_rate_all", 3)) {
        if (!parseFixed(tokens, 2, &value))
            return false;
        action = new (std::nothrow) TSeTimelineAnimationRateAction(time, graph, -1, value);
    } else if (is("animation_rewind", 3)) {
        if (index < 0)
            return false;
        action = new (std::nothrow) TSeTimelineAnimationRewindAction(time, graph, index);
    } else if (is("animation_rewind_all", 2)) {
        action = new (std::nothrow) TSeTimelineAnimationRewindAction(time, graph, -1);
    } else if (is("particle_system", 3)) {
        if (index < 0)
            return false;
        action = new (std::nothrow) TSeTimelineParticleAction(time, graph, index);
    } else if (is("sound", 4)) {
        TScAudioBuffer* sample = parseFixed(tokens, 3, &value) ? sharedSample(tokens.getToken(2)) : nullptr;
        if (!sample)
            return false;
        action = new (std::nothrow) TSeTimelineSoundAction(time, this, sample, value);
    } else if (is("enable_text", 5)) {
        int32_t x = 0, y = 0;
        if (!m_textPrinter || !parseInt(tokens, 2, &x) || !parseInt(tokens, 3, &y))
            return false;
        // The text is a copy because load frees the line once it is parsed. It passes to the
        // action; only when that cannot be made is it freed here.
        char* text = displayText(tokens.getToken(4));
        if (!text)
            return false;
        action = new (std::nothrow) TSeTimelineTextAction(time, this, x, y, text);
        if (!action)
            delete[] text;
    } else if (is("disable_text", 2)) {
        if (!m_textPrinter)
            return false;
        action = new (std::nothrow) TSeTimelineTextAction(time, this, 0, 0, nullptr);
    } else if (is("music", 3)) {
        if (!m_musicPlayer || !parseInt(tokens, 2, &number))
            return false;
        // This stops the music while the script is loading, not when the action falls due.
        m_musicPlayer->stop();
        action = new (std::nothrow) TSeTimelineMusicAction(time, this, number);
    } else if (is("rewind", 2)) {
        action = new (std::nothrow) TSeTimelineRewindAction(time, this);
    } else {
        return false;
    }
    // Null means that memory ran out. insertAction takes the action over and deletes it when the
    // list cannot hold it.
    return action && insertAction(action);
}

bool TSeSceneTimeline::insertAction(TSeTimelineAction* action) {
    const int32_t count = m_actions->size();
    // An equal time is passed over, so actions of one moment run in the order of the script: among
    // 0, 500, 500, 800 a new 500 goes in at index 3.
    int32_t at = 0;
    while (at < count && getAction(at)->getTime() <= action->getTime()) ++at;
    if (m_actions->insert(at, &action) == count) {
        delete action;
        return false;
    }
    return true;
}

void TSeSceneTimeline::clear() {
    for (int32_t i = m_actions->size() - 1; i >= 0; --i) delete getAction(i);
    m_actions->clear();
    m_nextAction = 0;
    // m_text is a bare pointer, so it is dropped together with the actions that may have supplied
    // it.
    setText(nullptr, 0, 0);
}

// --- Running -------------------------------------------------------------------------------------

int32_t TSeSceneTimeline::getElapsed() const {
    return tscSub32(sceneTime(), m_startTime);
}

TSeTimelineAction* TSeSceneTimeline::nextDueAction() {
    if (!m_running || m_nextAction >= m_actions->size())
        return nullptr;
    TSeTimelineAction* action = getAction(m_nextAction);
    // Looking at one action is enough because the list is sorted by time: while this one is not
    // due, no later one is.
    if (getElapsed() < action->getTime())
        return nullptr;
    // Moved on before the action runs, so that a rewind during execute can set the position to 0
    // without this step being added to it.
    ++m_nextAction;
    return action;
}

void TSeSceneTimeline::update() {
    // A rewind restarts the pass at once, so a script whose rewind lies at time 0 would never
    // leave the loop: one update runs at most as many actions as the script holds.
    int32_t budget = m_actions->size();
    while (budget-- > 0) {
        // Asked afresh each time, since an action may change the position or the start time. After
        // a long frame several overdue actions run here in turn.
        TSeTimelineAction* action = nextDueAction();
        if (!action)
            break;
        action->execute();
    }
}

void TSeSceneTimeline::drawText(TScSurface* target) {
    if (m_textPrinter && m_text && target)
        m_textPrinter->print(target, m_textX, m_textY, m_text, BLEND_COPY, 127, nullptr);
}

void TSeSceneTimeline::pause() {
    // Elapsed time goes on counting during a pause; only m_running holds the actions back, and
    // resume makes up for the gap.
    m_running = false;
    m_pauseTime = sceneTime();
}

void TSeSceneTimeline::resume() {
    // Started at 1000, paused at 4000 and resumed at 9000: the start moves to 6000 and elapsed
    // time is 3000 again. With no pause on record (-1) time counts from now, while the next action
    // stays the same.
    if (m_pauseTime != -1)
        m_startTime = tscAdd32(m_startTime, tscSub32(sceneTime(), m_pauseTime));
    else
        m_startTime = sceneTime();
    m_running = true;
    m_pauseTime = -1;
}

void TSeSceneTimeline::rewind() {
    m_nextAction = 0;
    m_startTime = sceneTime();
    // With the pause forgotten, a resume after a rewind counts from zero instead of shifting the
    // new start. m_running is left as it is.
    m_pauseTime = -1;
}

void TSeSceneTimeline::setText(const char* text, int32_t x, int32_t y) {
    // The pointer is kept, not a copy, so the text must live until it is replaced or cleared.
    m_text = text;
    m_textX = text ? x : 0;
    m_textY = text ? y : 0;
}
