// Event delivery through a listener list (commit + snapshot walk) against a plain
// std::vector walk, with the handful of listeners a list holds in the game.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/shell/TScListener.h"
#include "engine/core/shell/TScListenerList.h"

namespace {
// Compares the cost of handing one key event to 4 or 16 listeners, through the list's commit and
// indexed get or through a plain vector of pointers. Both loops build a fresh event and make the
// same virtual call, so the timings differ by the walk itself. The running sum gives the calls an
// effect that is read after the loop.
struct Counter : TScInputListener {
    int64_t sum = 0;
    int32_t onKeyDown(TScKeyEvent* e) override {
        sum += e->key;
        return 0;
    }
};

void BM_TScListenerListDelivery(benchmark::State& state) {
    // Sized once up front: list is given the elements' addresses, which a later reallocation would
    // invalidate.
    std::vector<Counter> listeners(static_cast<size_t>(state.range(0)));
    TScListenerList list;
    for (size_t i = 0; i < listeners.size(); ++i) list.add(&listeners[i], static_cast<int32_t>(i));
    int32_t key = 0;
    for (auto _ : state) {
        int32_t n = list.commit();
        for (int32_t i = 0; i < n; ++i) {
            TScKeyEvent e{key, key};
            static_cast<TScInputListener*>(list.get(i))->onKeyDown(&e);
        }
        ++key;
    }
    benchmark::DoNotOptimize(listeners[0].sum);
}
BENCHMARK(BM_TScListenerListDelivery)->Arg(4)->Arg(16);

void BM_StdVectorDelivery(benchmark::State& state) {
    std::vector<Counter> listeners(static_cast<size_t>(state.range(0)));
    std::vector<TScInputListener*> list;
    for (Counter& c : listeners) list.push_back(&c);
    int32_t key = 0;
    for (auto _ : state) {
        for (TScInputListener* l : list) {
            TScKeyEvent e{key, key};
            l->onKeyDown(&e);
        }
        ++key;
    }
    benchmark::DoNotOptimize(listeners[0].sum);
}
BENCHMARK(BM_StdVectorDelivery)->Arg(4)->Arg(16);
}  // namespace
