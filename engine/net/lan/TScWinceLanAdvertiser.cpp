/*
 * Answers LAN search queries over UDP on behalf of published service records. init stores the
 * address to bind to and has to come before publish, which opens one non-blocking socket per
 * record and registers this object as its receiver. onDatagram then sends the serialised first
 * record of the list back to the asker. The list owns the entries and their sockets, while the
 * records stay the caller's.
 */
#include "engine/net/lan/TScWinceLanAdvertiser.h"

#include <new>

#include "engine/core/shell/TScSocketApi.h"
#include "engine/net/lan/TScInetServiceRecord.h"
#include "engine/net/lan/TScLanProtocol.h"
#include "engine/net/sockets/TScSocket.h"

struct TScWinceLanAdvertiser::Published {
    TScSocket socket;
    TScInetServiceRecord* record;
};

TScWinceLanAdvertiser::~TScWinceLanAdvertiser() {
    while (m_published.count() > 0) delete static_cast<Published*>(m_published.removeAt(0));
}

bool TScWinceLanAdvertiser::init(const TScInetAddress* address) {
    return address && m_address.setFromRaw(address->getRaw(), address->getLength());
}

int32_t TScWinceLanAdvertiser::publish(TScInetServiceRecord* record) {
    if (!record)
        return -1;
    Published* published = new (std::nothrow) Published{};
    if (!published)
        return -1;
    // Kept as a bare pointer and read again for each query, so the record must outlive its entry.
    published->record = record;
    TScSocket& s = published->socket;
    const int32_t on = 1;
    uint32_t nonBlocking = 1;
    // Appending comes last in the chain: when a step fails the entry is not in the list yet, and
    // deleting it leaves no dangling pointer there.
    if (s.create(TSC_AF_INET, TSC_SOCK_DGRAM, 0) != 0 || s.ioctl(TSC_FIONBIO, &nonBlocking) != 0 ||
        s.setOption(TSC_SOL_SOCKET, TSC_SO_BROADCAST, &on, sizeof on) != 0 ||
        s.bind(m_address.getRaw(), m_address.getLength()) != 0 || !m_published.append(published)) {
        delete published;
        return -1;
    }
    s.setListener(this);
    s.setReceiver(this);
    return 0;
}

// Drops one entry per call, the latest for that record, so a record published twice must be
// withdrawn twice.
void TScWinceLanAdvertiser::withdraw(const TScInetServiceRecord* record) {
    for (int32_t i = m_published.count() - 1; i >= 0; --i) {
        Published* published = static_cast<Published*>(m_published.get(i));
        if (published->record == record) {
            m_published.removeAt(i);
            delete published;
            return;
        }
    }
}

int32_t TScWinceLanAdvertiser::getLocalPort() const {
    Published* first = static_cast<Published*>(m_published.first());
    uint8_t port[2];
    if (!first || first->socket.queryLocalPort(0, TScSocket::OPTION_LOCAL_PORT, port) != 0)
        return -1;
    // Low byte first: 0x39, 0x30 gives 0x3039, port 12345.
    return port[0] | port[1] << 8;
}

void TScWinceLanAdvertiser::onDatagram(const uint8_t* data, int32_t length, TScAddress* sender, int32_t) {
    if (!tscIsLanQuery(data, length) || !sender || sender->getKind() != TScAddress::KIND_INET)
        return;
    const TScInetAddress* from = static_cast<const TScInetAddress*>(sender);
    if (from->getIp() == TSC_INADDR_ANY || from->getPort() == 0)
        return;
    Published* first = static_cast<Published*>(m_published.first());
    if (!first)
        return;
    const TScInetServiceRecord::Bytes reply = first->record->serialise();
    if (reply.data)
        first->socket.sendTo(reply.data, reply.length, from->getRaw());
}
