// What the importer's and the exporter's copies of the process answer, and how
// the program reads it: first a header of the caller's own (with at least
// magic, refused and reasonBytes), then, for a refusal, the reason's bytes; for
// the caller's work, whatever its header says follows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"

constexpr uint32_t copyReasonLimit = 4096;

// In the copy: the header of a refusal, then its reason.
template <class Header>
void refuseInCopy(platform::ChildAnswer& answer, const std::string& reason)
{
    Header header;
    header.refused = 1;
    header.reasonBytes = uint32_t(std::min<size_t>(reason.size(), copyReasonLimit));
    answer.write(&header, sizeof header);
    answer.write(reason.data(), header.reasonBytes);
}

// Starts job in a copy and reads its header. False with why when no copy was
// made, it ended or stalled before its header ("the importer stopped by
// signal 11 ..."), its answer has another form, or it refused (its reason).
template <class Header>
bool askCopy(platform::IsolatedWork& work, const char* who, uint32_t magic,
             const std::function<void(platform::ChildAnswer&)>& job, double seconds, uint64_t memoryBudget,
             Header& header, std::string& why)
{
    std::string how;
    if (!work.start(job, seconds, memoryBudget, how) || !work.read(&header, sizeof header, how)) {
        why = std::string(who) + " " + how;
        return false;
    }
    if (header.magic != magic) {
        why = std::string(who) + " gave an answer of the wrong form";
        return false;
    }
    if (!header.refused)
        return true;
    std::string reason(std::min(header.reasonBytes, copyReasonLimit), '\0');
    if (!work.read(reason.data(), reason.size(), how)) {
        why = std::string(who) + " " + how;
        return false;
    }
    work.finish();
    why = reason;
    return false;
}
