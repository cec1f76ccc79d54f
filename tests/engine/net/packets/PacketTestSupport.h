/*
 * Turns packet contents and visitor calls into values that compare and print easily. contentOf()
 * takes a copy of a packet's bytes, and FieldLog writes each visitor call as a short text through
 * hex() and to_string, so one comparison of calls checks the kind, order and values of the fields
 * delivered.
 */
#pragma once
// A visitor that writes down every call, and byte helpers for packet tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/net/packets/TScFieldVisitor.h"
#include "engine/net/packets/TScPacket.h"

namespace tsc_test {

inline std::string hex(const uint8_t* data, int32_t length) {
    std::string out;
    // Two digits and the terminating zero.
    char two[3];
    for (int32_t i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", data[i]);
        out += two;
    }
    return out;
}

inline std::vector<uint8_t> contentOf(const TScPacket& packet) {
    // A packet without a buffer, such as one that was cleared after viewing external bytes, counts
    // as empty.
    const uint8_t* b = packet.getBuffer();
    return b ? std::vector<uint8_t>(b, b + packet.getSize()) : std::vector<uint8_t>();
}

struct FieldLog : TScFieldVisitor {
    std::vector<std::string> calls;
    void onError(int32_t code) override { calls.push_back("error(" + std::to_string(code) + ")"); }
    void onBytes(const uint8_t* data, int32_t length) override {
        calls.push_back("bytes(" + hex(data, length) + ")");
    }
    void onU8(uint8_t v) override { calls.push_back("u8(" + std::to_string(v) + ")"); }
    void onU16(uint16_t v) override { calls.push_back("u16(" + std::to_string(v) + ")"); }
    void onU32(uint32_t v) override { calls.push_back("u32(" + std::to_string(v) + ")"); }
};

}  // namespace tsc_test
