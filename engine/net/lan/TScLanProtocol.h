#pragma once
#include <cstdint>
#include <cstring>

// The LAN search on the wire. A client sends the query text, without a terminating zero, by UDP
// to the advertising port (broadcast or to one host); every advertiser listening there answers
// the sender with its serialised TScInetServiceRecord.
constexpr char TSC_LAN_QUERY[] = "Query for advertising";
enum : int32_t { TSC_LAN_QUERY_LENGTH = 21 };
static_assert(sizeof TSC_LAN_QUERY == TSC_LAN_QUERY_LENGTH + 1, "the query is sent without its zero");

// True only for the query itself: an advertiser answers nothing else, so that neither a reply
// nor a stray datagram is ever answered.
inline bool tscIsLanQuery(const uint8_t* data, int32_t length) {
    return data && length == TSC_LAN_QUERY_LENGTH &&
           std::memcmp(data, TSC_LAN_QUERY, TSC_LAN_QUERY_LENGTH) == 0;
}
