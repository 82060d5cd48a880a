#pragma once

#include "NoteIdTable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// A note event queued during a block, written to the output at its end.
struct MidiEvent
{
    enum Type : int32_t { noteOn = 0, noteOff = 1 };

    int32_t type = noteOn;
    uint64_t id = 0;
    int32_t channel = 1;
    int32_t note = 0;
    uint8_t velocity = 0;
    int32_t sampleOffset = 0;
};

// A note-off due in a later block.
struct PendingNoteOff
{
    uint64_t id = 0;
    int32_t channel = 1;
    int32_t note = 0;
    int32_t samplesLeft = 0;
    bool cancelled = false;
};

// Which note id sounds on an output channel and key.
struct NoteSlot
{
    uint64_t id = 0;
    int32_t channel = -1;
    int32_t note = -1;
    bool active = false;
};

// Queues note events with ids and sample offsets, chooses output channels,
// counts down delayed note-offs and writes everything into a MidiBuffer.
// Audio thread only.
class NoteScheduler
{
public:
    NoteScheduler();

    void reserve (size_t events, size_t pending);

    void queueNoteOn (uint64_t id, int channel, int note, int velocity, int sampleOffset);
    void queueNoteOff (uint64_t id, int channel, int note, int sampleOffset);

    // The next allowed channel in rotation; advances the rotation.
    int chooseLaunchChannel (uint16_t mask) noexcept;
    // Keeps the ball's channel unless its note is already taken there.
    int chooseBounceChannel (int currentChannel, int note, uint16_t mask) const noexcept
    {
        return chooseBounceChannel (currentChannel, note, mask, [] (int) { return false; });
    }

    // The same rule, where alsoTaken (channel) marks the note taken for a
    // reason the scheduler does not know of (a note-on still to come).
    template <typename AlsoTaken>
    int chooseBounceChannel (int currentChannel, int note, uint16_t mask, AlsoTaken&& alsoTaken) const noexcept
    {
        auto isFree = [&] (int channel)
        {
            return (mask & (1u << (channel - 1))) != 0
                && ! soundingNotes[(size_t) channel][(size_t) (note & 0x7F)].active
                && ! hasQueuedNoteOn (channel, note)
                && ! alsoTaken (channel);
        };

        if (currentChannel >= 1 && currentChannel <= 16 && isFree (currentChannel))
            return currentChannel;

        for (int channel = 1; channel <= 16; ++channel)
            if (isFree (channel))
                return channel;

        return currentChannel;
    }

    void addPendingNoteOff (uint64_t id, int channel, int note, int samplesLeft);
    void cancelPendingNoteOffs (uint64_t id) noexcept;

    // Counts every pending note-off down by elapsed samples. With fireDue,
    // those that fall due are queued at position and reported to onFired(id);
    // without, they wait (at zero or below) for the next count.
    template <typename OnFired>
    void countDownPendingNoteOffs (int elapsed, int position, bool fireDue, OnFired&& onFired)
    {
        size_t kept = 0;
        for (size_t i = 0; i < pendingNoteOffs.size(); ++i)
        {
            auto entry = pendingNoteOffs[i];
            if (entry.cancelled)
                continue;

            entry.samplesLeft -= elapsed;
            if (entry.samplesLeft > 0 || ! fireDue)
            {
                pendingNoteOffs[kept++] = entry;
                continue;
            }

            queueNoteOff (entry.id, entry.channel, entry.note, position);
            onFired (entry.id);
        }
        pendingNoteOffs.resize (kept);
    }

    // A whole block: those that fall due are queued at its last sample.
    template <typename OnFired>
    void countDownPendingNoteOffs (int numSamples, OnFired&& onFired)
    {
        countDownPendingNoteOffs (numSamples, numSamples > 1 ? numSamples - 1 : 0, true, std::forward<OnFired> (onFired));
    }

    // Writes the queue into out and empties it. Every note-on is preceded by a
    // note-off of the same key one sample earlier; every position is kept
    // inside the block, and no note-off lands before the note-on it stops.
    void flush (juce::MidiBuffer& out, int numSamples);

    bool hasQueuedNoteOn (int channel, int note) const noexcept;
    bool hasQueuedNoteOff (uint64_t id) const noexcept;
    const NoteSlot& slot (int channel, int note) const noexcept { return soundingNotes[(size_t) channel][(size_t) note]; }

    std::vector<MidiEvent> midiEventQueue;
    std::vector<PendingNoteOff> pendingNoteOffs;
    std::array<std::array<NoteSlot, 128>, 17> soundingNotes {};
    int nextOutputChannel = 1;

private:
    static int clampPosition (int position, int numSamples) noexcept;
    int noteOnPositionInQueue (uint64_t id, size_t before, int numSamples) const noexcept;

    // What the queue holds, indexed so that the per-event questions above
    // take constant time instead of a scan of the queue. Kept in step by the
    // queue functions; rebuilt when the queue was changed from outside.
    void indexEvent (const MidiEvent&) noexcept;
    void syncQueueIndex() const noexcept;
    void clearQueueIndex() noexcept;
    static bool hasSlot (int channel, int note) noexcept { return channel >= 0 && channel <= 16 && note >= 0 && note <= 127; }

    struct QueueIndex
    {
        std::array<std::array<uint32_t, 128>, 17> noteOnsByKey {}; // queued note-ons per [channel][note]
        uint32_t noteOnsOutsideTable = 0;                           // note-ons with no [channel][note] entry
        NoteIdTable noteOffIds;                                     // ids of the queued note-offs
        size_t eventsIndexed = 0;
        bool stale = false;

        void add (const MidiEvent&) noexcept;
    };
    mutable QueueIndex queueIndex;
    NoteIdTable noteOnPositions; // flush: the latest note-on position of each id so far
};

namespace MidiBytes
{
    // Status byte for a channel: channels below 1 fold to 1 and above 16 to 16.
    uint8_t status (int base, int channel) noexcept;
}
