#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct BallUserData;

// Notes decided now that start at a later sample of the running clock,
// possibly past the end of the block: note-ons 8 samples after their bounce
// (exact timing), and bounce notes waiting for the next line of the tempo
// grid (sync). A ball has at most one waiting bounce note; a newer bounce
// replaces it. Audio thread only; storage is reserved before playback.
class FutureNotes
{
public:
    struct Entry
    {
        enum class Kind { noteOn, waitingBounce };

        Kind kind = Kind::noteOn;
        int64_t due = 0;
        uint64_t id = 0;              // noteOn: the note's id
        int channel = 1;              // noteOn: the output channel
        int note = 0;
        int velocity = 0;
        BallUserData* ball = nullptr; // waitingBounce: whose note it is
    };

    void reserve (size_t capacity) { entries.reserve (capacity); }
    bool empty() const noexcept { return entries.empty(); }
    size_t size() const noexcept { return entries.size(); }

    void addNoteOn (int64_t due, uint64_t id, int channel, int note, int velocity);
    void setWaitingBounce (BallUserData& ball, int64_t due, int note, int velocity);

    bool dropWaitingBounce (const BallUserData& ball) noexcept;
    bool hasWaitingBounce (const BallUserData& ball) const noexcept;
    // Drops the note-on of this id; false when there is none.
    bool dropNoteOn (uint64_t id) noexcept;
    bool hasNoteOn (int channel, int note) const noexcept;

    // The earliest due sample; INT64_MAX when empty.
    int64_t nextDue() const noexcept;

    // Gives every waiting bounce note a new due sample.
    template <typename DueFor>
    void retimeWaitingBounces (DueFor&& dueFor)
    {
        for (auto& e : entries)
            if (e.kind == Entry::Kind::waitingBounce)
                e.due = dueFor (e);
    }

    // Removes the entries due at or before sample t and hands them to take,
    // earliest first, in the order they were added at equal samples.
    template <typename Take>
    void takeDue (int64_t t, Take&& take)
    {
        for (;;)
        {
            const auto index = indexOfEarliest (t);
            if (index < 0)
                return;
            const auto entry = entries[(size_t) index];
            entries.erase (entries.begin() + index);
            take (entry);
        }
    }

private:
    std::ptrdiff_t indexOfEarliest (int64_t notAfter) const noexcept;

    std::vector<Entry> entries; // in the order added
};
