/*
 * Counts address lookups and calls through a fake resolver to show when a table slot still holds
 * its lazy stub and when it calls the target directly, so the assertions depend on call order.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/graphics/device/TScGLEntries.h"

namespace {
int g_lookups = 0;
int g_flushes = 0;
void countingFlush() {
    ++g_flushes;
}
void* lookup(const char* name) {
    ++g_lookups;
    return std::strcmp(name, "glFlush") == 0 ? reinterpret_cast<void*>(&countingFlush) : nullptr;
}
}  // namespace

TEST(TScGLEntries, LazyStubsResolveOnFirstCallAndStayWhenMissing) {
    // The counters are globals, so a repeated run in one process would otherwise start from old
    // totals.
    g_lookups = g_flushes = 0;
    tscSetGlesLookup(&lookup);
    TScGLEntries table{};
    tscInstallLazyGlEntries(table);
    EXPECT_EQ(g_lookups, 0);
    // Saved before the first call, because that call overwrites the slot.
    void* stub = table.slots()[TSC_GL_glFlush];
    table.glFlush();
    EXPECT_EQ(g_lookups, 1);
    EXPECT_EQ(g_flushes, 1);
    EXPECT_EQ(table.slots()[TSC_GL_glFlush], reinterpret_cast<void*>(&countingFlush));
    EXPECT_NE(table.slots()[TSC_GL_glFlush], stub);
    table.glFlush();
    EXPECT_EQ(g_lookups, 1);
    EXPECT_EQ(g_flushes, 2);
    // Not found: the stub stays, answers 0 and asks again next time.
    EXPECT_EQ(table.glGetError(), 0u);
    EXPECT_EQ(table.glGetString(GL_VERSION), nullptr);
    EXPECT_EQ(table.glGetError(), 0u);
    // One lookup for glFlush plus three misses makes 4; the second glGetError counts again because
    // a miss is not remembered.
    EXPECT_EQ(g_lookups, 4);
    // The buffer-object entries are left to the device's init.
    table.glBindBufferARB(GL_ARRAY_BUFFER, 1);
    EXPECT_EQ(g_lookups, 4);
    tscForgetLazyGlEntries(table);
    tscSetGlesLookup(nullptr);
    EXPECT_STREQ(tscGlEntryName(TSC_GL_eglGetDisplay), "eglGetDisplay");
    EXPECT_STREQ(tscGlEntryName(TSC_GL_glViewport), "glViewport");
    EXPECT_STREQ(tscGlEntryName(TSC_GL_glBufferDataARB), "glBufferDataARB");
    EXPECT_EQ(TSC_GL_glActiveTexture, 23);       // after the 23 EGL entries
    EXPECT_EQ(TSC_GL_glBindBufferARB, 23 + 77);  // after the 77 GL entries
    // The count is one past the last valid index.
    EXPECT_EQ(tscGlEntryName(TSC_GL_ENTRY_COUNT), nullptr);
}
