// Waits of the render pool and the blurred strips: spin for a while, then sleep
// on the awaited word (std::atomic::wait, a futex on Linux), so that a thread
// with nothing to do costs nothing once the spin is over. The writer of a word
// wakes the sleepers only when a sleeper has counted itself in, so a wait that
// ends while spinning costs it one load.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include "core/simd.h"

// One turn of a spin loop: a processor pause for the first turns, then a yield,
// so that a waiting thread gives way to the one it waits for when threads
// outnumber processors.
inline void spinPause(int spins)
{
#if QUENMARA_SSE2
    if (spins < 4096) {
        _mm_pause();
        return;
    }
#endif
    (void)spins;
    std::this_thread::yield();
}

namespace spin_wait {
// Set by setSpinLimit; negative: each wait's own spin time.
inline std::atomic<int64_t> spinLimitNanoseconds{-1};
}  // namespace spin_wait

// Caps how long every wait spins before it sleeps (0: sleeps at once, which
// drives every sleeping path; negative: each wait's own time). For tests.
inline void setSpinLimit(std::chrono::nanoseconds limit)
{
    spin_wait::spinLimitNanoseconds.store(limit.count(), std::memory_order_relaxed);
}

// Waits until ready(value of word) and returns that value, read with acquire
// ordering. Spins for about spinFor, calling spin(turn) on each turn (a pause,
// or work of its own), then sleeps until the word changes, and so on until
// ready. It sleeps sooner when progress() (a count of the work the wait
// depends on) has not moved for stallFor: the thread doing that work is then
// most likely not running, and a spinning waiter would only keep it from a
// processor. `sleepers` counts the threads asleep on the word (it may be
// shared by several words).
//
// The writer must change the word with a sequentially consistent operation and
// then call wakeSleepers. A sleeper counts itself in, then reads the word once
// more before it sleeps; in the single order of those operations either the
// writer's read of the count comes after the count-in (and it wakes the
// sleeper) or the sleeper's last read comes after the change (and it does not
// sleep).
template <class T, class Ready, class Spin, class Progress>
T waitUntil(const std::atomic<T>& word, std::atomic<int>& sleepers, std::chrono::nanoseconds spinFor, Ready&& ready,
            Spin&& spin, Progress&& progress, std::chrono::nanoseconds stallFor)
{
    T value = word.load(std::memory_order_acquire);
    if (ready(value))
        return value;
    const int64_t limit = spin_wait::spinLimitNanoseconds.load(std::memory_order_relaxed);
    if (limit >= 0 && limit < spinFor.count())
        spinFor = std::chrono::nanoseconds(limit);
    auto spinStart = std::chrono::steady_clock::now();
    auto lastMove = spinStart;
    auto seen = progress();
    for (int turn = 0;; ++turn) {
        value = word.load(std::memory_order_acquire);
        if (ready(value))
            return value;
        // The clock is read every 64 turns: a turn is far shorter than the spin.
        if ((turn & 63) != 63) {
            spin(turn);
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        const auto moved = progress();
        if (moved != seen) {
            seen = moved;
            lastMove = now;
        }
        if (now - spinStart < spinFor && now - lastMove < stallFor) {
            spin(turn);
            continue;
        }
        sleepers.fetch_add(1, std::memory_order_seq_cst);
        value = word.load(std::memory_order_seq_cst);
        if (!ready(value))
            word.wait(value, std::memory_order_seq_cst);
        sleepers.fetch_sub(1, std::memory_order_relaxed);
        // The word moved: spin again before the next sleep.
        spinStart = lastMove = std::chrono::steady_clock::now();
        seen = progress();
        turn = -1;
    }
}

template <class T, class Ready, class Spin>
T waitUntil(const std::atomic<T>& word, std::atomic<int>& sleepers, std::chrono::nanoseconds spinFor, Ready&& ready,
            Spin&& spin)
{
    return waitUntil(word, sleepers, spinFor, ready, spin, [] { return 0; }, spinFor);
}

template <class T, class Ready>
T waitUntil(const std::atomic<T>& word, std::atomic<int>& sleepers, std::chrono::nanoseconds spinFor, Ready&& ready)
{
    return waitUntil(word, sleepers, spinFor, ready, spinPause);
}

// After a sequentially consistent change of word: wakes whoever sleeps on it.
template <class T>
void wakeSleepers(std::atomic<T>& word, const std::atomic<int>& sleepers)
{
    if (sleepers.load(std::memory_order_seq_cst) > 0)
        word.notify_all();
}
