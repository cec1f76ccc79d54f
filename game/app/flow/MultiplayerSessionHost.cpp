// The host side of the session: the own-address lookup, the IP and Bluetooth host starts and the
// advertised record.
#include <cstring>
#include <new>

#include "engine/core/shell/TScSocketApi.h"
#include "engine/net/addresses/TScBluetoothAddress.h"
#include "engine/net/addresses/TScInetAddress.h"
#include "engine/net/bluetooth/TScBtServiceAdvertiser.h"
#include "engine/net/bluetooth/TScBtServiceRecord.h"
#include "engine/net/channels/TScCommKind.h"
#include "engine/net/handler/TScCommHandler.h"
#include "engine/net/lan/TScInetServiceRecord.h"
#include "engine/net/lan/TScLanAdvertiser.h"
#include "game/app/flow/MultiplayerSession.h"

namespace {

// No peer on the LAN reaches these: 0.0.0.0 and 127.0.0.0/8.
bool isLocalOnly(uint32_t address) {
    uint8_t bytes[4];
    std::memcpy(bytes, &address, sizeof bytes);
    return address == TSC_INADDR_ANY || bytes[0] == 127;
}

}  // namespace

bool MultiplayerSession::prepareHost(const uint8_t* serviceId, uint16_t advertisingPort) {
    if (serviceId)
        std::memcpy(m_serviceId, serviceId, SERVICE_ID_SIZE);
    else
        std::memset(m_serviceId, 0, SERVICE_ID_SIZE);
    m_advertisingPort = advertisingPort;
    // An earlier lookup has to go first, or its resolver and host info would leak when the members
    // are replaced.
    dropLookup();
    m_hostInfo = new (std::nothrow) TScHostInfo();
    m_resolver = new (std::nothrow) TScHostResolver();
    // The order matters: the address object must exist before the lookup writes into it, and the
    // listener must be registered before the lookup starts or its report could be missed. The
    // chain stops at the first failure, and dropLookup removes whatever was made.
    if (!m_hostInfo || !m_resolver || !m_hostInfo->createAddress() || !m_resolver->init() ||
        TScHostResolver::getLocalHostName(&m_localName) != 0 || !m_resolver->addListener(this) ||
        m_resolver->lookupName(m_localName.text, m_hostInfo) != 0) {
        dropLookup();
        return false;
    }
    return true;
}

void MultiplayerSession::stopAdvertising() {
    withdrawRecord();
    dropLookup();
}

void MultiplayerSession::dropLookup() {
    // The resolver first: deleting it cancels a lookup that would write into the host info.
    delete m_resolver;
    m_resolver = nullptr;
    delete m_hostInfo;
    m_hostInfo = nullptr;
}

void MultiplayerSession::withdrawRecord() {
    // Withdrawn while both objects still exist. A start that failed halfway leaves only some of
    // the four members set, so each is handled on its own, and the nulls let a second call do
    // nothing.
    if (m_lanAdvertiser && m_inetRecord)
        m_lanAdvertiser->withdraw(m_inetRecord);
    delete m_lanAdvertiser;
    m_lanAdvertiser = nullptr;
    delete m_inetRecord;
    m_inetRecord = nullptr;
    if (m_btAdvertiser && m_btRecord)
        m_btAdvertiser->withdraw();
    delete m_btAdvertiser;
    m_btAdvertiser = nullptr;
    delete m_btRecord;
    m_btRecord = nullptr;
}

void MultiplayerSession::onLookupDone() {
    // The address is settled before the state moves, since startIpHost copies it into the record.
    // The start itself is left to startHostIfDue instead of running inside the resolver's report.
    chooseReachableAddress();
    if (m_state == NET_HOST_REQUESTED)
        setState(NET_HOST_DUE);
}

// A host name commonly resolves to 127.0.1.1 here, or not at all (0.0.0.0): advertised, either
// would send the client to itself.
void MultiplayerSession::chooseReachableAddress() {
    TScInetAddress* own = m_hostInfo ? m_hostInfo->getAddress() : nullptr;
    TScSocketApi* api = tscSocketApi();
    if (!own || !isLocalOnly(own->getIp()) || !api)
        return;
    TScInterfaceAddress interfaces[MAX_INTERFACES];
    const int32_t count = api->getInterfaces(interfaces, MAX_INTERFACES);
    for (int32_t i = 0; i < count; ++i) {
        const TScInterfaceAddress& candidate = interfaces[i];
        if ((candidate.flags & TSC_IFF_UP) && !(candidate.flags & TSC_IFF_LOOPBACK) &&
            !isLocalOnly(candidate.address)) {
            own->setIp(candidate.address);
            return;
        }
    }
}

void MultiplayerSession::startHostIfDue() {
    // Both outcomes of startIpHost leave NET_HOST_DUE, so frequent calls start the host once per
    // request and a failed start is not retried.
    if (m_state == NET_HOST_DUE)
        startIpHost();
}

bool MultiplayerSession::startIpHost() {
    // The old handlers hold the host port: a new host start could not bind it.
    releaseHandlers();
    // Only the record goes, not the lookup: m_hostInfo supplies the address published below.
    withdrawRecord();
    m_listeningHandler =
        new (std::nothrow) TScCommHandler(HANDLER_MESSAGE_CAPACITY, HANDLER_WINDOW, HANDLER_DATAGRAM_SIZE);
    TScInetAddress listenAt;
    listenAt.setPort(m_hostPort);
    bool started = m_listeningHandler && m_listeningHandler->open(TSC_COMM_UDP) &&
                   m_listeningHandler->listen(&listenAt, LISTEN_BACKLOG) == 0;

    if (started) {
        m_inetRecord = new (std::nothrow) TScInetServiceRecord();
        m_lanAdvertiser = new (std::nothrow) TScLanAdvertiser();
        started = m_inetRecord && m_lanAdvertiser && m_inetRecord->init();
    }
    if (started) {
        const TScInetAddress* own = m_hostInfo ? m_hostInfo->getAddress() : nullptr;
        m_inetRecord->setIp(own ? own->getIp() : TSC_INADDR_ANY);
        // The bound port: the one asked for, or the system's pick for port 0.
        m_inetRecord->setPort(static_cast<uint16_t>(m_listeningHandler->getLocalPort()));
        m_inetRecord->setName(SERVER_NAME);
        TScInetAddress advertiseAt;
        advertiseAt.setPort(m_advertisingPort);
        started = m_lanAdvertiser->init(&advertiseAt);
        if (started)
            m_lanAdvertiser->publish(m_inetRecord);
    }
    if (started) {
        m_dataHandler = makeDataHandler(TSC_COMM_UDP);
        started = m_dataHandler && m_listeningHandler->accept(m_dataHandler) == 0;
    }
    return finishHostStart(started);
}

bool MultiplayerSession::startBluetoothHost() {
    releaseHandlers();
    withdrawRecord();
    m_listeningHandler =
        new (std::nothrow) TScCommHandler(HANDLER_MESSAGE_CAPACITY, HANDLER_WINDOW, HANDLER_DATAGRAM_SIZE);
    // A zeroed address: the stack picks the channel.
    const TScBluetoothAddress anyChannel;
    bool started = m_listeningHandler && m_listeningHandler->open(TSC_COMM_BLUETOOTH) &&
                   m_listeningHandler->listen(&anyChannel, LISTEN_BACKLOG) == 0;
    // Two failures fold into one test: a start that has already failed gives -1, and a channel of
    // 0 or less counts as failed too.
    const int32_t channel = started ? m_listeningHandler->getLocalPort() : -1;
    started = channel > 0;
    if (started) {
        // Unlike in the IP start, the data handler is waiting before the record is published.
        m_dataHandler = makeDataHandler(TSC_COMM_BLUETOOTH);
        started = m_dataHandler && m_listeningHandler->accept(m_dataHandler) == 0;
    }
    if (started) {
        m_btRecord = new (std::nothrow) TScBtServiceRecord();
        m_btAdvertiser = new (std::nothrow) TScBtServiceAdvertiser();
        started = m_btRecord && m_btAdvertiser && m_btRecord->init() && m_btAdvertiser->init();
    }
    if (started) {
        m_btRecord->setChannel(static_cast<uint16_t>(channel));
        m_btRecord->setId(m_serviceId);
        m_btRecord->setName(SERVER_NAME);
        // A host nobody can find is no host.
        started = m_btAdvertiser->publish(m_btRecord) == 0;
    }
    return finishHostStart(started);
}

bool MultiplayerSession::finishHostStart(bool started) {
    if (started) {
        setState(NET_HOSTING);
        return true;
    }
    // A start can fail at different steps, so both clean-ups accept parts that were never made.
    // Closing the handlers gives up the port for another attempt, which needs a new host call and
    // lookup because the state is no longer NET_HOST_DUE.
    withdrawRecord();
    releaseHandlers();
    setState(NET_HOST_CLOSED);
    return false;
}
