// The processor's timing steps: the running sample clock, the exact block
// (a loop over time points), bounce notes waiting for the tempo grid, and the
// pending note-offs counted to the sample.

#include "PluginProcessor.h"

#include <algorithm>

void CaromelAudioProcessor::beginTimingBlock (int numSamples)
{
    blockStartSample = sampleClock;
    eventPosition = 0;

    const auto wanted = timing.getNoteTiming();
    if (wanted != blockTiming)
    {
        // Hand the part of a step already run from one way of stepping to the other.
        if (wanted == NoteTiming::exact)
        {
            stepClock.reset (currentSampleRate, timeScale.load(), blockStartSample,
                             physics.simTimeAccumulator / PhysicsWorld::stepSeconds);
            heldCountedUpTo = blockStartSample;
        }
        else
        {
            physics.simTimeAccumulator = stepClock.progressAt (blockStartSample) * PhysicsWorld::stepSeconds;
        }
        blockTiming = wanted;
    }
    pendingCountedTo = blockStartSample;

    const auto division = timing.getSyncDivision();
    syncActive = division != SyncDivision::off;

    if (syncActive)
    {
        syncGrid.beginBlock (blockStartSample, currentSampleRate, division, readHostTime(), timing.appTempo.load());

        // Waiting notes go to the next line of the grid as it stands now, so a
        // tempo change or a jump of the host's position moves them with it.
        if (! futureNotes.empty())
        {
            const auto line = syncGrid.nextLineAtOrAfter (blockStartSample);
            futureNotes.retimeWaitingBounces ([line] (const FutureNotes::Entry&) { return line; });
        }
    }
    else
    {
        syncGrid.reset();
        // Sync switched off: whatever still waits plays now.
        if (! futureNotes.empty())
            futureNotes.retimeWaitingBounces ([this] (const FutureNotes::Entry&) { return blockStartSample; });
    }

    juce::ignoreUnused (numSamples);
}

HostTime CaromelAudioProcessor::readHostTime()
{
    HostTime host;
    if (auto* hostPlayHead = getPlayHead())
    {
        if (const auto position = hostPlayHead->getPosition())
        {
            host.playing = position->getIsPlaying();
            if (const auto ppq = position->getPpqPosition())
            {
                host.hasPpq = true;
                host.ppq = *ppq;
            }
            if (const auto bpm = position->getBpm())
            {
                host.hasBpm = true;
                host.bpm = *bpm;
            }
        }
    }
    return host;
}

//==============================================================================
void CaromelAudioProcessor::runExactBlock (const juce::MidiBuffer& keyboard, const juce::MidiBuffer& host, int numSamples,
                                           int modMode, int arpMode, int maxBouncesIndex, bool patternInput)
{
    const int64_t start = blockStartSample;
    const int64_t end = start + numSamples;
    auto keyboardEvent = keyboard.begin();
    auto hostEvent = host.begin();
    auto timeOf = [&] (const juce::MidiMessageMetadata& m) { return start + juce::jlimit (0, numSamples - 1, m.samplePosition); };

    // A panic at the block's start: its balls go and its note-offs go out now.
    if (! bodiesToDestroy.empty())
        destroyCollectedBalls();
    if (! scheduler.midiEventQueue.empty())
        flushTimePoint (numSamples);

    // Each time point is an incoming event, a physics step, a note falling
    // due or a pending note-off running out. At one sample the order is
    // always: note-offs due, notes due, incoming events, steps and their
    // bounces, finished balls.
    for (;;)
    {
        int64_t t = end;
        if (keyboardEvent != keyboard.end())
            t = start;
        else if (hostEvent != host.end())
            t = timeOf (*hostEvent);
        t = std::min ({ t, stepClock.nextStepSample(), futureNotes.nextDue(), nextPendingNoteOffDue() });
        if (t >= end)
            break;
        t = std::max (t, start);
        eventPosition = (int) (t - start);

        countDownPendingNoteOffsTo (t, true);
        releaseDueFutureNotes (t, numSamples);

        for (; keyboardEvent != keyboard.end() && t == start; ++keyboardEvent)
            handleIncomingEvent (*keyboardEvent, numSamples, modMode, patternInput);
        for (; hostEvent != host.end() && timeOf (*hostEvent) == t; ++hostEvent)
            handleIncomingEvent (*hostEvent, numSamples, modMode, patternInput);

        applyPendingWorldChanges();
        stepClock.setTimeScale (timeScale.load(), t);

        while (stepClock.nextStepSample() <= t)
        {
            physics.step();
            stepClock.stepDone();
            processBalls ((int) (t - heldCountedUpTo), arpMode, maxBouncesIndex, patternInput);
            heldCountedUpTo = t;
        }

        destroyCollectedBalls();
        flushTimePoint (numSamples);
    }

    // Pending note-offs falling due on the next block's first sample fire there.
    countDownPendingNoteOffsTo (end, false);
    eventPosition = 0;
}

void CaromelAudioProcessor::applyPendingWorldChanges()
{
    if (funnelGeometryDirty.exchange (false))
        updateFunnelGeometry();
    if (const auto changes = worldChanges.take())
        applyWorldChanges (changes);
}

void CaromelAudioProcessor::flushTimePoint (int numSamples)
{
    dropNoteOffsOfUnstartedNotes();
    if (scheduler.midiEventQueue.empty())
        return;

    // The queue is written as if at sample 2 of a 3-sample block and moved to
    // this time point, so that every note-on's leading note-off lands on the
    // note-on's own sample, before it, wherever the block happens to start.
    for (auto& e : scheduler.midiEventQueue)
        e.sampleOffset = 2;
    timePointMidi.clear();
    scheduler.flush (timePointMidi, 3);

    const int position = juce::jlimit (0, numSamples - 1, eventPosition);
    for (const auto metadata : timePointMidi)
        outputMidi.addEvent (metadata.data, metadata.numBytes, position);
}

//==============================================================================
void CaromelAudioProcessor::releaseDueFutureNotes (int64_t upTo, int numSamples)
{
    if (futureNotes.empty())
        return;

    const int savedPosition = eventPosition;
    futureNotes.takeDue (upTo, [&] (const FutureNotes::Entry& e)
    {
        eventPosition = (int) juce::jlimit<int64_t> (0, numSamples - 1, e.due - blockStartSample);

        if (e.kind == FutureNotes::Entry::Kind::noteOn)
        {
            scheduler.queueNoteOn (e.id, e.channel, e.note, e.velocity, eventPosition);
            return;
        }

        auto& ball = *e.ball;
        if (ball.dying)
            return;
        stopCurrentNote (ball);
        startBounceNote (ball, e.note, e.velocity, true);
    });
    eventPosition = savedPosition;
}

void CaromelAudioProcessor::dropNoteOffsOfUnstartedNotes()
{
    if (futureNotes.empty())
        return;

    // A note stopped before its note-on went out never sounds: neither its
    // note-on nor its note-off is written.
    auto& queue = scheduler.midiEventQueue;
    queue.erase (std::remove_if (queue.begin(), queue.end(), [this] (const MidiEvent& e)
                                 { return e.type == MidiEvent::noteOff && futureNotes.dropNoteOn (e.id); }),
                 queue.end());
}

int CaromelAudioProcessor::chooseBounceChannelNow (int currentChannel, int note) const noexcept
{
    const auto mask = allowedMidiChannelMask.load();
    if (futureNotes.empty())
        return scheduler.chooseBounceChannel (currentChannel, note, mask);

    // Also keeping clear of note-ons that are still to come.
    return scheduler.chooseBounceChannel (currentChannel, note, mask,
                                          [this, note] (int channel) { return futureNotes.hasNoteOn (channel, note); });
}

int CaromelAudioProcessor::heldSamplesSinceLastCount (int position) const noexcept
{
    if (blockTiming != NoteTiming::exact)
        return 0;
    return (int) juce::jlimit<int64_t> (0, 1 << 30, blockStartSample + position - heldCountedUpTo);
}

//==============================================================================
void CaromelAudioProcessor::countDownPendingNoteOffsTo (int64_t sample, bool fireDue)
{
    const auto elapsed = (int) juce::jlimit<int64_t> (0, 1 << 30, sample - pendingCountedTo);
    pendingCountedTo = sample;
    scheduler.countDownPendingNoteOffs (elapsed, eventPosition, fireDue, [this] (uint64_t id) { onPendingNoteOffFired (id); });
}

int64_t CaromelAudioProcessor::nextPendingNoteOffDue() const noexcept
{
    int64_t due = StepClock::never;
    for (const auto& entry : scheduler.pendingNoteOffs)
        if (! entry.cancelled)
            due = std::min (due, pendingCountedTo + std::max<int32_t> (0, entry.samplesLeft));
    return due;
}
