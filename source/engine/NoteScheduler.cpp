/*
 * Collects one block's note-ons and note-offs in midiEventQueue and writes them into a
 * juce::MidiBuffer in flush, while soundingNotes tracks which id holds each [channel][note]. A
 * QueueIndex counts queued note-ons per key and records note-off ids, so hasQueuedNoteOn and
 * hasQueuedNoteOff need not scan. The queue functions keep it in step, and syncQueueIndex rebuilds
 * it whenever the queue's size stops matching what was indexed. flush empties both queue and
 * index, so later events start a fresh block.
 */
#include "NoteScheduler.h"

namespace MidiBytes
{
    // Adds the zero-based channel to the status base: base 0x90 with channel 3 gives 0x92.
    uint8_t status (int base, int channel) noexcept
    {
        if (channel < 1)
            return (uint8_t) base;
        if (channel > 16)
            return (uint8_t) (base + 15);
        return (uint8_t) (base + channel - 1);
    }
}

NoteScheduler::NoteScheduler()
{
    for (auto& channelSlots : soundingNotes)
        channelSlots.fill (NoteSlot {});
}

void NoteScheduler::reserve (size_t events, size_t pending)
{
    midiEventQueue.reserve (events);
    pendingNoteOffs.reserve (pending);
}

void NoteScheduler::queueNoteOn (uint64_t id, int channel, int note, int velocity, int sampleOffset)
{
    // Velocity is clamped to fit the byte; flush later caps it at 127.
    midiEventQueue.push_back ({ MidiEvent::noteOn, id, channel, note, (uint8_t) juce::jlimit (0, 255, velocity), sampleOffset });
    indexEvent (midiEventQueue.back());
}

void NoteScheduler::queueNoteOff (uint64_t id, int channel, int note, int sampleOffset)
{
    midiEventQueue.push_back ({ MidiEvent::noteOff, id, channel, note, 0, sampleOffset });
    indexEvent (midiEventQueue.back());
}

void NoteScheduler::indexEvent (const MidiEvent& e) noexcept
{
    // The index is in step only if it had counted every earlier event. With 4 indexed, the fifth
    // push gives size 5 = 4 + 1 and is added; a direct push to midiEventQueue beforehand breaks
    // that equality and marks the index stale.
    if (queueIndex.stale || queueIndex.eventsIndexed + 1 != midiEventQueue.size())
    {
        queueIndex.stale = true; // the queue was changed from outside: the next question rebuilds the index
        return;
    }

    queueIndex.add (e);
}

void NoteScheduler::clearQueueIndex() noexcept
{
    auto& index = queueIndex;
    // When the index matches the queue, only the counters of keys with queued note-ons are zeroed,
    // costing the queue's length instead of all 17 × 128 entries; otherwise the whole table is
    // wiped.
    if (! index.stale && index.eventsIndexed == midiEventQueue.size())
    {
        for (const auto& e : midiEventQueue)
            if (e.type == MidiEvent::noteOn && hasSlot (e.channel, e.note))
                index.noteOnsByKey[(size_t) e.channel][(size_t) e.note] = 0;
    }
    else
    {
        for (auto& channelCounts : index.noteOnsByKey)
            channelCounts.fill (0);
    }

    index.noteOnsOutsideTable = 0;
    index.noteOffIds.clear();
    index.eventsIndexed = 0;
    index.stale = false;
}

// Const so the const questions can call it; it changes only the mutable queueIndex.
void NoteScheduler::syncQueueIndex() const noexcept
{
    auto& index = queueIndex;
    if (! index.stale && index.eventsIndexed == midiEventQueue.size())
        return;

    for (auto& channelCounts : index.noteOnsByKey)
        channelCounts.fill (0);
    index.noteOnsOutsideTable = 0;
    index.noteOffIds.clear();

    index.eventsIndexed = 0;
    index.stale = false;
    for (const auto& e : midiEventQueue)
        index.add (e);
}

void NoteScheduler::QueueIndex::add (const MidiEvent& e) noexcept
{
    if (e.type == MidiEvent::noteOn)
    {
        if (hasSlot (e.channel, e.note))
            ++noteOnsByKey[(size_t) e.channel][(size_t) e.note];
        else
            ++noteOnsOutsideTable;
    }
    else
    {
        // Only presence matters; the stored value is never read.
        noteOffIds.assign (e.id, 0); // past its capacity it reports an overflow, and questions scan
    }
    ++eventsIndexed;
}

int NoteScheduler::chooseLaunchChannel (uint16_t mask) noexcept
{
    // A mask of 0 allows every channel.
    const uint16_t m = mask == 0 ? 0xFFFF : mask;
    int channel = juce::jlimit (1, 16, nextOutputChannel);

    // Walks at most 16 channels from nextOutputChannel to the first allowed one: starting at 3
    // with only channel 5 allowed, it returns 5 and the next search starts at 6.
    for (int tried = 0; tried < 16; ++tried)
    {
        if ((m & (1u << (channel - 1))) != 0)
            break;
        channel = channel == 16 ? 1 : channel + 1;
    }

    nextOutputChannel = channel == 16 ? 1 : channel + 1;
    return channel;
}

bool NoteScheduler::hasQueuedNoteOn (int channel, int note) const noexcept
{
    syncQueueIndex();

    if (hasSlot (channel, note))
        return queueIndex.noteOnsByKey[(size_t) channel][(size_t) note] != 0;

    // Such keys are counted only in total, so a scan must confirm the exact channel and note.
    if (queueIndex.noteOnsOutsideTable == 0)
        return false;

    for (const auto& e : midiEventQueue)
        if (e.type == MidiEvent::noteOn && e.channel == channel && e.note == note)
            return true;
    return false;
}

bool NoteScheduler::hasQueuedNoteOff (uint64_t id) const noexcept
{
    syncQueueIndex();

    // After an overflow the table lacks some ids, so presence is answered by scanning.
    if (! queueIndex.noteOffIds.overflowed())
        return queueIndex.noteOffIds.find (id) != nullptr;

    for (const auto& e : midiEventQueue)
        if (e.type == MidiEvent::noteOff && e.id == id)
            return true;
    return false;
}

void NoteScheduler::addPendingNoteOff (uint64_t id, int channel, int note, int samplesLeft)
{
    pendingNoteOffs.push_back ({ id, channel, note, samplesLeft, false });
}

void NoteScheduler::cancelPendingNoteOffs (uint64_t id) noexcept
{
    // Entries are only marked; countDownPendingNoteOffs drops them.
    for (auto& entry : pendingNoteOffs)
        if (entry.id == id)
            entry.cancelled = true;
}

int NoteScheduler::clampPosition (int position, int numSamples) noexcept
{
    // jmax keeps the range valid for an empty block: numSamples 0 gives position 0.
    return juce::jlimit (0, juce::jmax (0, numSamples - 1), position);
}

int NoteScheduler::noteOnPositionInQueue (uint64_t id, size_t before, int numSamples) const noexcept
{
    // Scans backwards from before - 1, so the latest earlier note-on of the id wins.
    for (size_t i = before; i-- > 0;)
    {
        const auto& e = midiEventQueue[i];
        if (e.type == MidiEvent::noteOn && e.id == id)
            return clampPosition (e.sampleOffset, numSamples);
    }
    return -1;
}

void NoteScheduler::flush (juce::MidiBuffer& out, int numSamples)
{
    // The latest note-on position of each id so far, instead of a scan back
    // through the queue for every note-off.
    noteOnPositions.clear();

    for (size_t i = 0; i < midiEventQueue.size(); ++i)
    {
        const auto& e = midiEventQueue[i];
        const auto key = (uint8_t) (e.note & 0x7F);
        int position = clampPosition (e.sampleOffset, numSamples);
        const bool slotInRange = hasSlot (e.channel, e.note);

        if (e.type == MidiEvent::noteOff)
        {
            // A note started in this block is never stopped before it starts.
            int noteOnPosition = -1;
            if (noteOnPositions.overflowed())
                noteOnPosition = noteOnPositionInQueue (e.id, i, numSamples);
            else if (const auto* found = noteOnPositions.find (e.id))
                noteOnPosition = *found;
            // A note-on at 100 and its note-off at 40 put the note-off at 100.
            position = juce::jmax (position, noteOnPosition);

            const uint8_t bytes[] = { MidiBytes::status (0x80, e.channel), key, 0 };
            out.addEvent (bytes, 3, position);

            if (slotInRange)
            {
                auto& s = soundingNotes[(size_t) e.channel][(size_t) e.note];
                if (s.active && s.id == e.id)
                    s = NoteSlot {};
            }
            continue;
        }

        // For a new id past the table's half-full limit this fails and sets overflow, so later
        // note-offs scan the queue instead.
        noteOnPositions.assign (e.id, position);

        const uint8_t off[] = { MidiBytes::status (0x80, e.channel), key, 0 };
        // Releases the key one sample before restarting it; positions 0 and 1 both place the
        // release at 0.
        out.addEvent (off, 3, position <= 1 ? 0 : position - 1);

        if (slotInRange)
            soundingNotes[(size_t) e.channel][(size_t) e.note] = { e.id, e.channel, e.note, true };

        const uint8_t on[] = { MidiBytes::status (0x90, e.channel), key, (uint8_t) juce::jmin<int> (e.velocity, 127) };
        out.addEvent (on, 3, position);
    }

    // The fast path of clearQueueIndex reads the queued note-ons to know which counters to zero,
    // so it runs before the queue is emptied; afterwards it would fall back to wiping the whole
    // table.
    clearQueueIndex();
    midiEventQueue.clear();
}
