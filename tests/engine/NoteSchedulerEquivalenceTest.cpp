// The scheduler answers its questions about the queue from an index and
// flushes in one pass. These tests hold it to the plain rules, written here
// as scans of the queue: same answers, same channels, same bytes, also when
// a block queues more events than the index holds or the queue is changed
// from outside.
#include "engine/NoteScheduler.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // The rules in their simplest form: every question scans the queue.
    struct PlainScheduler
    {
        // Events in the order they were queued; flush consumes them front to back.
        std::vector<MidiEvent> queue;
        // Rows 0..16 by channel, so channel 0 has a row of its own; columns by note.
        std::array<std::array<NoteSlot, 128>, 17> slots {};

        // Matches channel and note exactly, without masking, so an out-of-range note matches only
        // an identical out-of-range note.
        bool hasQueuedNoteOn (int channel, int note) const
        {
            for (const auto& e : queue)
                if (e.type == MidiEvent::noteOn && e.channel == channel && e.note == note)
                    return true;
            return false;
        }

        bool hasQueuedNoteOff (uint64_t id) const
        {
            for (const auto& e : queue)
                if (e.type == MidiEvent::noteOff && e.id == id)
                    return true;
            return false;
        }

        // A channel is free if its mask bit (channel - 1) is set, no active slot holds the note
        // there and no note-on for it is queued. The current channel wins if it is 1..16 and free;
        // otherwise the lowest free channel; if none is free, current comes back unchanged, even
        // when out of range. Example: current 3, mask 0x0006, note already active on 3 gives 2.
        int chooseBounceChannel (int current, int note, uint16_t mask) const
        {
            auto isFree = [&] (int channel)
            {
                // The slot lookup masks the note to seven bits while the queued note-on check uses
                // it as given.
                return (mask & (1u << (channel - 1))) != 0 && ! slots[(size_t) channel][(size_t) (note & 0x7F)].active
                    && ! hasQueuedNoteOn (channel, note);
            };
            if (current >= 1 && current <= 16 && isFree (current))
                return current;
            for (int channel = 1; channel <= 16; ++channel)
                if (isFree (channel))
                    return channel;
            return current;
        }

        // Keeps a position inside the block: with n = 512, -5 becomes 0 and 600 becomes 511; with
        // n of 0 or 1 every position becomes 0.
        static int clampPosition (int position, int n) { return juce::jlimit (0, juce::jmax (0, n - 1), position); }

        std::string flush (int n)
        {
            juce::MidiBuffer out;
            for (size_t i = 0; i < queue.size(); ++i)
            {
                const auto& e = queue[i];
                const auto key = (uint8_t) (e.note & 0x7F);
                int position = clampPosition (e.sampleOffset, n);
                // Slots are touched only for channels 0..16 and notes 0..127; bytes are written
                // regardless, with the note masked to seven bits.
                const bool inRange = e.channel >= 0 && e.channel <= 16 && e.note >= 0 && e.note <= 127;

                if (e.type == MidiEvent::noteOff)
                {
                    // Looks back for the latest earlier note-on with the same id and places the
                    // note-off no earlier than it, so an off queued at 150 behind an on at 450 is
                    // written at 450.
                    for (size_t j = i; j-- > 0;)
                        if (queue[j].type == MidiEvent::noteOn && queue[j].id == e.id)
                        {
                            position = juce::jmax (position, clampPosition (queue[j].sampleOffset, n));
                            break;
                        }
                    const uint8_t bytes[] = { MidiBytes::status (0x80, e.channel), key, 0 };
                    out.addEvent (bytes, 3, position);
                    if (inRange)
                    {
                        // The slot is cleared only if this id still owns it; an off for an older
                        // id leaves a newer note's slot alone.
                        auto& s = slots[(size_t) e.channel][(size_t) e.note];
                        if (s.active && s.id == e.id)
                            s = NoteSlot {};
                    }
                    continue;
                }

                // Each note-on is preceded by a note-off for the same channel and key one sample
                // earlier, or at 0 when the note-on is at 0 or 1, so a retriggered key is ended
                // before it restarts.
                const uint8_t off[] = { MidiBytes::status (0x80, e.channel), key, 0 };
                out.addEvent (off, 3, position <= 1 ? 0 : position - 1);
                if (inRange)
                    slots[(size_t) e.channel][(size_t) e.note] = { e.id, e.channel, e.note, true };
                // Velocity is capped at 127 for the data byte.
                const uint8_t on[] = { MidiBytes::status (0x90, e.channel), key, (uint8_t) juce::jmin<int> (e.velocity, 127) };
                out.addEvent (on, 3, position);
            }
            // Flushing empties the queue; expectSameFlush requires the same of the real scheduler.
            queue.clear();
            return describe (out);
        }

        // One entry per event as "@position byte byte byte;" in buffer order, so any difference in
        // bytes or timing shows as a string mismatch.
        static std::string describe (const juce::MidiBuffer& buffer)
        {
            std::string text;
            for (const auto m : buffer)
            {
                text += "@" + std::to_string (m.samplePosition);
                for (int b = 0; b < m.numBytes; ++b)
                    text += " " + std::to_string ((int) m.data[b]);
                text += ";";
            }
            return text;
        }
    };

    // Feeds identical input to the real scheduler and the plain one and compares them; its own
    // generator drives both the random input and the queries.
    struct Pair
    {
        NoteScheduler fast;
        PlainScheduler plain;
        juce::Random random;

        explicit Pair (juce::int64 seed) : random (seed) {}

        void queueOn (uint64_t id, int channel, int note, int velocity, int offset)
        {
            fast.queueNoteOn (id, channel, note, velocity, offset);
            // The plain event stores velocity clamped to 0..255 in a byte; the flush comparison
            // then requires the real scheduler to produce the same velocity bytes.
            plain.queue.push_back ({ MidiEvent::noteOn, id, channel, note, (uint8_t) juce::jlimit (0, 255, velocity), offset });
        }

        void queueOff (uint64_t id, int channel, int note, int offset)
        {
            fast.queueNoteOff (id, channel, note, offset);
            // Note-offs carry velocity 0.
            plain.queue.push_back ({ MidiEvent::noteOff, id, channel, note, 0, offset });
        }

        // A block of random events; ids come from a small range so that they
        // repeat, channels and notes stray outside the tables now and then.
        void randomBlock (int events, int numSamples, uint64_t idRange)
        {
            for (int i = 0; i < events; ++i)
            {
                // Ids run from 0 to idRange - 1, so small ranges repeat ids within a block.
                const auto id = (uint64_t) random.nextInt ((int) idRange);
                // One event in ten gets a channel from -2 to 17 and, drawn separately, one in ten
                // a note from -16 to 143; otherwise channels 1..16 and notes 48..71.
                const int channel = random.nextInt (10) == 0 ? random.nextInt (20) - 2 : 1 + random.nextInt (16);
                const int note = random.nextInt (10) == 0 ? random.nextInt (160) - 16 : 48 + random.nextInt (24);
                // Offsets run from 10 samples before the block to 9 past its end, so clamping is
                // exercised on both sides.
                const int offset = random.nextInt (numSamples + 20) - 10;
                if (random.nextBool())
                    queueOn (id, channel, note, random.nextInt (300) - 20, offset);
                else
                    queueOff (id, channel, note, offset);

                // Queries at events 0, 7, 14 and so on check the answers while the queue is still
                // growing.
                if (i % 7 == 0)
                    expectSameAnswers();
            }
        }

        void expectSameAnswers()
        {
            for (int q = 0; q < 6; ++q)
            {
                // Queries use out-of-range channels and notes, ids up to 599 and any 16-bit mask.
                const int channel = random.nextInt (20) - 2;
                const int note = random.nextInt (150) - 10;
                const auto id = (uint64_t) random.nextInt (600);
                const auto mask = (uint16_t) random.nextInt (65536);
                // ASSERT returns only from this helper; the test loops check HasFatalFailure to
                // stop.
                ASSERT_EQ (fast.hasQueuedNoteOn (channel, note), plain.hasQueuedNoteOn (channel, note)) << channel << "/" << note;
                ASSERT_EQ (fast.hasQueuedNoteOff (id), plain.hasQueuedNoteOff (id)) << id;
                ASSERT_EQ (fast.chooseBounceChannel (channel, note, mask), plain.chooseBounceChannel (channel, note, mask));
            }
        }

        void expectSameFlush (int numSamples)
        {
            juce::MidiBuffer out;
            // The real scheduler writes into a MidiBuffer; describe turns both outputs into the
            // same text form.
            fast.flush (out, numSamples);
            ASSERT_EQ (PlainScheduler::describe (out), plain.flush (numSamples));
            ASSERT_TRUE (fast.midiEventQueue.empty());
            // Every slot in all 17 channel rows and 128 notes must match after the flush, not just
            // the touched ones.
            for (int c = 0; c <= 16; ++c)
                for (int n = 0; n < 128; ++n)
                {
                    const auto& a = fast.slot (c, n);
                    const auto& b = plain.slots[(size_t) c][(size_t) n];
                    ASSERT_TRUE (a.id == b.id && a.active == b.active && a.channel == b.channel && a.note == b.note) << c << "/" << n;
                }
        }
    };
}

TEST (NoteSchedulerEquivalence, RandomBlocksGiveTheAnswersAndBytesOfThePlainRules)
{
    struct Case { int blocks; int eventsPerBlock; int numSamples; uint64_t idRange; };
    const Case cases[] = {
        { 300, 12, 128, 40 },    // few ids: note-offs meet earlier note-ons of their id
        { 200, 40, 512, 600 },   // many ids
        { 100, 30, 1, 30 },      // one-sample blocks
    };

    juce::int64 seed = 11;
    for (const auto& c : cases)
    {
        // Traced by block size, which tells the three cases apart.
        SCOPED_TRACE (c.numSamples);
        // Seeds 11, 12 and 13, so each case has its own reproducible stream.
        Pair pair (seed++);
        for (int block = 0; block < c.blocks; ++block)
        {
            pair.randomBlock (c.eventsPerBlock, c.numSamples, c.idRange);
            pair.expectSameAnswers();
            pair.expectSameFlush (c.numSamples);
            if (HasFatalFailure())
                return;
        }
    }
}

TEST (NoteSchedulerEquivalence, BlocksBeyondTheIndexCapacityStillAnswerAndFlushAlike)
{
    // More distinct ids in one block than the index holds: it falls back to
    // scanning, with the same results.
    Pair pair (5);
    // 6000 distinct ids, each queued as an on and an off: 12000 events in one block.
    for (uint64_t id = 1; id <= 6000; ++id)
    {
        // Offsets reach 599 against a 512-sample flush, so late ones clamp to 511: id 550 has its
        // on at 550, written at 511, and its off at 250, which the flush raises to 511.
        pair.queueOn (id, 1 + (int) (id % 16), 40 + (int) (id % 50), 100, (int) (id % 600));
        pair.queueOff (id, 1 + (int) (id % 16), 40 + (int) (id % 50), (int) (id % 300));
    }
    pair.expectSameAnswers();
    // An id queued near the end of the oversized block must still be found.
    EXPECT_TRUE (pair.fast.hasQueuedNoteOff (5999));
    pair.expectSameFlush (512);

    // And the next, ordinary block is indexed again.
    pair.randomBlock (50, 512, 100);
    pair.expectSameAnswers();
    pair.expectSameFlush (512);
}

TEST (NoteSchedulerEquivalence, QueueChangedFromOutsideIsReindexed)
{
    Pair pair (9);
    pair.randomBlock (20, 256, 50);

    // The queue is cleared directly, not through the scheduler; its answers must then follow the
    // new contents.
    pair.fast.midiEventQueue.clear();
    pair.plain.queue.clear();
    pair.queueOn (7, 3, 60, 90, 10);
    pair.queueOff (8, 4, 61, 20);
    // Both must be found from the queue as it is now.
    EXPECT_TRUE (pair.fast.hasQueuedNoteOn (3, 60));
    EXPECT_TRUE (pair.fast.hasQueuedNoteOff (8));
    pair.expectSameAnswers();

    // Pushed straight onto the queue without queueNoteOn: id 9, channel 5, note 62, velocity 80,
    // offset 30.
    pair.fast.midiEventQueue.push_back ({ MidiEvent::noteOn, 9, 5, 62, 80, 30 });
    pair.plain.queue.push_back ({ MidiEvent::noteOn, 9, 5, 62, 80, 30 });
    EXPECT_TRUE (pair.fast.hasQueuedNoteOn (5, 62));
    pair.expectSameAnswers();
    pair.expectSameFlush (256);
}
