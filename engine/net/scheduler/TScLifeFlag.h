#pragma once
#include <cstdint>

#include "engine/net/scheduler/TScNetList.h"

// Tells code that calls out to listeners whether the object it runs on was destroyed during the
// call: an owner may well delete a connection from its onDisconnected. The object embeds a flag;
// each loop that calls out keeps a Watch on the stack. Watches nest.
class TScLifeFlag {
public:
    class Watch {
    public:
// The flag holds the watch only while it is on the stack: the destructor unlinks it, or the
// flag died first.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
        explicit Watch(TScLifeFlag& flag) : m_flag(&flag), m_outer(flag.m_innermost) {
            flag.m_innermost = this;
        }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
        ~Watch() {
            if (!m_destroyed)
                m_flag->m_innermost = m_outer;
        }
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

        bool destroyed() const {
            return m_destroyed;
        }

    private:
        friend class TScLifeFlag;
        TScLifeFlag* m_flag;
        Watch* m_outer;
        bool m_destroyed = false;
    };

    TScLifeFlag() = default;
    ~TScLifeFlag() {
        for (Watch* w = m_innermost; w; w = w->m_outer) w->m_destroyed = true;
    }
    TScLifeFlag(const TScLifeFlag&) = delete;
    TScLifeFlag& operator=(const TScLifeFlag&) = delete;

private:
    Watch* m_innermost = nullptr;
};

// Calls call(item) for every item of the list in order, on behalf of the object that owns life.
// An item may remove itself (or others) during its call. False when the owner was destroyed
// meanwhile: the caller must then return without touching its members.
template <typename Item, typename Call>
bool tscCallEach(const TScNetList& list, TScLifeFlag& life, Call call) {
    TScLifeFlag::Watch watch(life);
    for (int32_t i = 0; i < list.count();) {
        void* item = list.get(i);
        call(static_cast<Item*>(item));
        if (watch.destroyed())
            return false;
        if (list.get(i) == item)
            ++i;
    }
    return true;
}
