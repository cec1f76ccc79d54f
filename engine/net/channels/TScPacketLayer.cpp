/*
 * Tears down a chain of forwarding layers from the top, each destructor deleting the next.
 */
#include "engine/net/channels/TScPacketLayer.h"

TScForwardingLayer::~TScForwardingLayer() {
    delete m_next;
}
