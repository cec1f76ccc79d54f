// The audio output of a frame: the graph's entry, which hears the scene from the active microphone,
// and the group's positional-sound walk that reaches the sound sources inside its range. Kept with
// the sound nodes so that the graph and the group need nothing of them beyond this file.
#include "engine/physics/collision/TSeBoundingVolume.h"
#include "engine/scene/graph/TSeGraph.h"
#include "engine/scene/graph/TSeGraphObjectType.h"
#include "engine/scene/nodes/TSeGraphGroup.h"
#include "engine/scene/sound/TSeGraphMicrophone.h"
#include "engine/scene/sound/TSeGraphSoundSource.h"
#include "engine/scene/sound/TSeSoundScape.h"

TSeGraphMicrophone* TSeGraph::getActiveMicrophone() const {
    TSeGraphObject* object = getObject(m_microphoneIndex);
    return object && object->getTypeId() == TSE_OBJECT_MICROPHONE ? static_cast<TSeGraphMicrophone*>(object)
                                                                  : nullptr;
}

void TSeGraph::updateAudio(TSeSoundScape* soundScape) {
    if (m_pendingMicrophoneIndex != -1) {
        m_microphoneIndex = m_pendingMicrophoneIndex;
        m_pendingMicrophoneIndex = -1;
    }
    TSeGraphMicrophone* microphone = getActiveMicrophone();
    if (!microphone || !soundScape)
        return;
    microphone->applyToSoundScape(soundScape);
    soundScape->beginFrame();
    if (TSeGraphGroup* root = getRoot())
        root->updateAudio(soundScape);
    soundScape->endFrame();
}

void TSeGraphGroup::updateAudio(TSeSoundScape* soundScape) {
    if (!soundScape || !isAudioEnabled())
        return;
    if (hasWorldBounds()) {
        // No audible volume (a microphone never placed) hears nothing.
        const TSeBoundingVolume* audible = soundScape->getAudibleVolume();
        if (!audible || TSeBoundingVolume::intersect(*getWorldBounds(), *audible, nullptr) == 0)
            return;
    }
    TSeGraph* graph = getGraph();
    if (hasAudioChildren()) {
        for (TSeGraphNode* child = getFirstSoundSource(); child;
             child = graph->getNode(child->getNextSiblingIndex())) {
            if (child->isAudible() && child->getTypeId() == TSE_OBJECT_SOUND_SOURCE)
                static_cast<TSeGraphSoundSource*>(child)->updateLevel(soundScape);
        }
    }
    if (hasSubtreeAudio()) {
        for (TSeGraphGroup* child = getFirstGroup(); child; child = child->getNextGroup()) {
            if (child->isAudible())
                child->updateAudio(soundScape);
        }
    }
}
