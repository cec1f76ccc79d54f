/*
 * Runs the link of a two-device race as a set of states, moved by calls from the game and by
 * reports from the engine's handler and browser. A client goes from searchServers to join, which
 * builds the data handler that send writes to; a host gets its data handler in the host start.
 * Receivers are remembered and handed to each data handler made, so they may be attached before
 * there is a link. Listeners and receivers are bare pointers and must be removed before they die.
 */
#include "game/app/flow/MultiplayerSession.h"

#include <cstring>
#include <new>

#include "engine/core/containers/TScDynamicArray.h"
#include "engine/net/channels/TScCommKind.h"
#include "engine/net/handler/TScCommHandler.h"
#include "engine/net/lan/TScInetServiceRecord.h"

namespace {

constexpr int32_t kInitialListCapacity = 5;

// The list stores elements as raw bytes, so the pointer is copied out rather than read through a
// cast. The index must be below the list's size.
void* pointerAt(const TScDynamicArray* list, int32_t index) {
    void* item;
    std::memcpy(&item, list->get(index), sizeof item);
    return item;
}

void removePointer(TScDynamicArray* list, const void* item) {
    if (list)
        list->removeValue(&item);
}

// An existing list is kept, so init can run again, as reset does. If allocation fails the list is
// deleted and the pointer nulled, and the next call tries afresh.
bool makeList(TScDynamicArray** list) {
    if (*list)
        return true;
    *list = new (std::nothrow) TScDynamicArray(sizeof(void*));
    if (*list && (*list)->allocate(kInitialListCapacity))
        return true;
    delete *list;
    *list = nullptr;
    return false;
}

}  // namespace

MultiplayerSession* MultiplayerSession::create(int32_t kind) {
    return new (std::nothrow) MultiplayerSession(kind);
}

MultiplayerSession::MultiplayerSession(int32_t kind) : m_kind(kind) {}

MultiplayerSession::~MultiplayerSession() {
    reset();
    // Their sockets would otherwise stay open, holding the host port, until networking stops.
    releaseHandlers();
    delete m_listeners;
    delete m_receivers;
}

bool MultiplayerSession::init() {
    const bool listeners = makeList(&m_listeners);
    const bool receivers = makeList(&m_receivers);
    return listeners && receivers;
}

template <typename Call>
bool MultiplayerSession::tellListeners(Call call) {
    // The watch lives on the stack, so it can still be asked after a listener has deleted the
    // session. With A, B, C registered, A removing itself moves B to index 0; the entry there no
    // longer equals A, so i stays 0 and B is called next.
    TScLifeFlag::Watch watch(m_life);
    for (int32_t i = 0; m_listeners && i < m_listeners->size();) {
        void* listener = pointerAt(m_listeners, i);
        call(static_cast<MultiplayerSessionListener*>(listener));
        if (watch.destroyed())
            return false;
        // A listener that removed itself is not skipped past its successor.
        if (i < m_listeners->size() && pointerAt(m_listeners, i) == listener)
            ++i;
    }
    return true;
}

void MultiplayerSession::onServerFound(const TScHostInfo* host, const TScInetServiceRecord* record) {
    // Anything may answer on the advertising port: only our own hosts go further.
    if (!host || !record || std::strcmp(record->getName(), SERVER_NAME) != 0 || record->getPort() == 0) {
        ++m_ignoredReplies;
        return;
    }
    // The two objects belong to the browser: once a listener stops the search they are gone.
    const uint32_t search = m_searchGeneration;
    tellListeners([&](MultiplayerSessionListener* listener) {
        // Checked for each listener: if the first one stops the search or starts another, the
        // generation has moved and the rest are not called.
        if (m_searchGeneration == search)
            listener->onServerFound(host, record);
    });
}

void MultiplayerSession::onSearchFinished(int32_t) {
    m_searching = false;
    // The state is a member, so it is written only if no listener deleted the session.
    if (tellListeners([](MultiplayerSessionListener* listener) { listener->onSearchFinished(); }))
        setState(NET_IDLE);
}

void MultiplayerSession::releaseHandlers() {
    if (TScCommHandler* data = m_dataHandler) {
        // Cleared before closing, so a report raised during close would find no handler and could
        // not delete it twice.
        m_dataHandler = nullptr;
        data->close();
        delete data;
    }
    if (TScCommHandler* listening = m_listeningHandler) {
        m_listeningHandler = nullptr;
        listening->close();
        delete listening;
    }
}

void MultiplayerSession::reset() {
    stopAdvertising();
    stopSearch();
    clearListeners();
    detachAll();
    init();
}

bool MultiplayerSession::addListener(MultiplayerSessionListener* listener) {
    if (!listener || !m_listeners)
        return false;
    const int32_t before = m_listeners->size();
    // Growth is the test of success: with 2 entries before, a result of 3 is true and 2 is false.
    return m_listeners->add(&listener) > before;
}

void MultiplayerSession::removeListener(MultiplayerSessionListener* listener) {
    removePointer(m_listeners, listener);
}

void MultiplayerSession::clearListeners() {
    if (m_listeners)
        m_listeners->clear();
}

void MultiplayerSession::attachReceiver(TScPacketReceiver* receiver) {
    if (!receiver)
        return;
    if (m_receivers && m_receivers->find(&receiver) < 0)
        m_receivers->add(&receiver);
    if (m_dataHandler)
        m_dataHandler->addReceiver(receiver);
}

void MultiplayerSession::detachReceiver(TScPacketReceiver* receiver) {
    if (m_dataHandler)
        m_dataHandler->removeReceiver(receiver);
    removePointer(m_receivers, receiver);
}

bool MultiplayerSession::searchServers(const uint8_t*, uint16_t advertisingPort) {
    stopSearch();
    m_browser = new (std::nothrow) TScLanBrowser();
    if (!m_browser || !m_browser->init() || !m_browser->addListener(this) ||
        m_browser->broadcastQuery(advertisingPort, SEARCH_TIMEOUT_MS) < 0) {
        stopSearch();
        return false;
    }
    m_searching = true;
    return m_searching;
}

void MultiplayerSession::stopSearch() {
    if (TScLanBrowser* browser = m_browser) {
        m_browser = nullptr;
        browser->stop();
        delete browser;
    }
    m_searching = false;
    ++m_searchGeneration;
}

int32_t MultiplayerSession::send(uint16_t receiverId, int32_t deliveryType, const SessionMessage* message) {
    if (!m_dataHandler || !message)
        return 0;
    const int32_t length = message->write(m_sendBuffer, SEND_BUFFER_SIZE);
    if (length <= 0 || length > SEND_BUFFER_SIZE)
        return 0;
    const TScSendInfo info{deliveryType, -1, receiverId};
    return m_dataHandler->send(m_sendBuffer, length, &info);
}

int32_t MultiplayerSession::setClientMode() {
    setState(NET_CLIENT);
    return 0;
}

int32_t MultiplayerSession::host(uint16_t hostPort) {
    m_hostPort = hostPort;
    // Nothing is opened yet. onLookupDone moves on only from this state, so host has to be called
    // before the lookup started by prepareHost reports.
    setState(NET_HOST_REQUESTED);
    return 0;
}

TScCommHandler* MultiplayerSession::join(const TScAddress* address) {
    releaseHandlers();
    m_dataHandler = makeDataHandler(TSC_COMM_UDP);
    if (!m_dataHandler)
        return nullptr;
    // A refused connect leaves the state alone yet still returns the handler, so callers learn the
    // outcome from the state.
    if (m_dataHandler->connect(address) != -1)
        setState(NET_JOINING);
    return m_dataHandler;
}

void MultiplayerSession::detachAll() {
    if (m_dataHandler)
        m_dataHandler->removeListener(this);
    while (m_receivers && m_receivers->size() > 0) {
        TScPacketReceiver* receiver = static_cast<TScPacketReceiver*>(pointerAt(m_receivers, 0));
        m_receivers->remove(0);
        if (m_dataHandler)
            m_dataHandler->removeReceiver(receiver);
    }
}

TScCommHandler* MultiplayerSession::makeDataHandler(int32_t kind) {
    TScCommHandler* handler =
        new (std::nothrow) TScCommHandler(HANDLER_MESSAGE_CAPACITY, HANDLER_WINDOW, HANDLER_DATAGRAM_SIZE);
    if (!handler || !handler->open(kind) || !handler->addListener(this)) {
        delete handler;
        return nullptr;
    }
    for (int32_t i = 0; m_receivers && i < m_receivers->size(); ++i)
        handler->addReceiver(static_cast<TScPacketReceiver*>(pointerAt(m_receivers, i)));
    return handler;
}

void MultiplayerSession::onConnected() {
    if (m_state == NET_JOINING)
        setState(NET_JOINED);
}

void MultiplayerSession::onDisconnected(int32_t) {
    if (m_state == NET_HOSTING || m_state == NET_PEER_JOINED)
        setState(NET_HOST_CLOSED);
    else if (m_state == NET_JOINING || m_state == NET_JOINED)
        setState(NET_LOST);
    // Comes last because a listener may delete the session or rejoin; the state is set beforehand
    // so that listeners read the new one and a rejoin is not overwritten.
    tellListeners([](MultiplayerSessionListener* listener) { listener->onLinkLost(0); });
}

void MultiplayerSession::onAccepted() {
    if (m_state == NET_HOSTING)
        setState(NET_PEER_JOINED);
    tellListeners([](MultiplayerSessionListener* listener) { listener->onPeerAccepted(0); });
}
