/*
 * Steps along the tree's own child, sibling and parent links, so the walk needs no stack.
 */
#include "engine/scene/graph/TSeGraphIterator.h"

#include "engine/scene/nodes/TSeGraphGroup.h"

bool TSeGraphIterator::next() {
    if (!m_current)
        return false;
    if (TSeGraphGroup* child = m_current->getFirstGroup()) {
        m_current = child;
        return true;
    }
    // Climbs until a group has an unvisited sibling; passing the root ends the walk.
    while (!m_current->getNextGroup()) {
        m_current = m_current->getParentGroup();
        if (!m_current)
            return false;
    }
    m_current = m_current->getNextGroup();
    return true;
}
