/*
 * Turns incoming MIDI notes into balls that fall and bounce in a funnel-shaped physics world, and
 * turns their bounces into further notes taken from a step pattern and quantised to a note mask.
 * Parameter listeners and editor setters only store atomics or request world changes. The audio
 * thread applies those at the top of prepareToPlay or processBlock, so only those calls change the
 * world. Each block feeds note-ons to launchBall and note-offs to releaseBall, advances the
 * physics, walks the ball records in processBalls, destroys the balls marked dying, publishes a
 * snapshot for the editor, and flushes the scheduler's queued events as output MIDI. Ball records
 * come from a pool, are listed in balls and hang off their bodies as user data until
 * destroyCollectedBalls releases both.
 */
#include "PluginProcessor.h"

#include "Arpeggiator.h"
#include "Diagnostics.h"
#include "NoteSet.h"
#include "editor/ScalableEditor.h"

namespace
{
    // Storage reserved before playback; past it the containers grow.
    constexpr size_t reservedMidiEvents = 4096;
    constexpr size_t reservedPendingNoteOffs = 4096;
    constexpr size_t reservedPatternSteps = 1024;
    // The output buffer reserves at least this, or 16 bytes per sample when a block is larger.
    constexpr int reservedOutputBytes = 64 * 1024;

    // The parameters mirrored into engine fields. The constructor and destructor add and remove
    // the listener for each one, and copyParametersToEngineSettings replays all of them through
    // parameterChanged.
    const char* const engineParameterIDs[] = {
        ParameterIDs::topWidth, ParameterIDs::bottomWidth, ParameterIDs::bounce, ParameterIDs::velocity,
        ParameterIDs::decay, ParameterIDs::time, ParameterIDs::gravity, ParameterIDs::collision,
        ParameterIDs::dynamic, ParameterIDs::mono, ParameterIDs::panic
    };
}

CaromelAudioProcessor::CaromelAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    noteMask = NoteSet::cMajorMask;

    // Presets and patterns first, so that the engine settings copied below
    // follow the default preset.
    deployFactoryPresets();
    seedParametersFromDefaultPreset();
    patternManager.initialise (getPresetFolder());
    chooseStartingPattern();

    // These parameters have no listener. Their atomics are read directly on the audio thread, once
    // per block or at each launch or bounce.
    launchPosValue = parameters.getRawParameterValue (ParameterIDs::launchPos);
    modValue = parameters.getRawParameterValue (ParameterIDs::mod);
    arpTypeValue = parameters.getRawParameterValue (ParameterIDs::arpType);
    maxBouncesValue = parameters.getRawParameterValue (ParameterIDs::maxBounces);
    decayAfterReleaseValue = parameters.getRawParameterValue (ParameterIDs::decayAfterRelease);

    // A random seed by default; setRandomSeed makes the arpeggiator's choices repeatable.
    arpRandom.setSeedRandomly();

    // Create the weak-reference master here, so that the audio thread only
    // ever copies it.
    juce::WeakReference<CaromelAudioProcessor> { this };

    // From here on, any change to these ids calls parameterChanged on the thread that made the
    // change.
    for (auto* id : engineParameterIDs)
        parameters.addParameterListener (id, this);

    // This runs after the default preset has seeded the tree, so the engine fields start from that
    // preset's values.
    copyParametersToEngineSettings();

    // The preview sound is only enabled in the standalone app; processBlock also asks
    // previewSoundAllowed before rendering.
    previewSound.setEnabled (wrapperType == wrapperType_Standalone);
}

CaromelAudioProcessor::~CaromelAudioProcessor()
{
    // The listeners go first, so that no callback can reach fields that are being torn down.
    for (auto* id : engineParameterIDs)
        parameters.removeParameterListener (id, this);

    // The world goes with physics; the records go back to the pool or the heap.
    for (auto* record : balls)
        ballPool.release (record);
    balls.clear();
}

juce::AudioProcessorEditor* CaromelAudioProcessor::createEditor()
{
    const bool standalone = wrapperType == juce::AudioProcessor::wrapperType_Standalone;
    // Only the standalone app hands the editor its properties; in a host the editor gets nullptr.
    return new ScalableEditor (*this, standalone ? getStandaloneProperties() : nullptr);
}

bool CaromelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    // Only the output bus is checked, and only mono or stereo is accepted.
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

//==============================================================================
void CaromelAudioProcessor::parameterChanged (const juce::String& id, float value)
{
    // Boolean parameters count as on above the midpoint.
    const bool on = value > 0.5f;

    // The funnel never gets wider than the view allows, whatever the parameter says.
    const auto width = juce::jlimit (0.5f, PhysicsWorld::maxWidth(), value);

    // The width is computed for every id but used only by the two wall ids. For example, a value
    // of 0.2 is stored as 0.5. The geometry itself is rebuilt on the audio thread at the next
    // block, when it sees funnelGeometryDirty.
    if (id == ParameterIDs::topWidth)          { topWidth = width; funnelGeometryDirty = true; }
    else if (id == ParameterIDs::bottomWidth)  { bottomWidth = width; funnelGeometryDirty = true; }
    else if (id == ParameterIDs::bounce)       setBallRestitution (value);
    else if (id == ParameterIDs::velocity)     launchStrength = value;
    else if (id == ParameterIDs::decay)        decayFactor = value;
    else if (id == ParameterIDs::time)         timeScale = value;
    else if (id == ParameterIDs::gravity)      setWorldGravity (value);
    else if (id == ParameterIDs::collision)    setCollisionEnabled (on);
    else if (id == ParameterIDs::dynamic)      dynamicLaunch = on ? 1 : 0;
    else if (id == ParameterIDs::mono)         monoMode = on;
    else if (id == ParameterIDs::panic)        updatePanicMode (on);
}

void CaromelAudioProcessor::copyParametersToEngineSettings()
{
    // Ids with no raw value in the tree are skipped.
    for (auto* id : engineParameterIDs)
        if (auto* value = parameters.getRawParameterValue (id))
            parameterChanged (id, value->load());
}

//==============================================================================
void CaromelAudioProcessor::setCurrentPattern (const juce::String& name, const std::vector<int>& steps)
{
    // An empty pattern is ignored, so this setter never empties the current pattern.
    if (steps.empty())
        return;

    // This is the same mutex that patternForBounce only tries, so holding it here costs the audio
    // thread nothing but a stale copy.
    const std::lock_guard<std::mutex> lock (patternLock);
    currentPatternName = name;
    currentPatternSteps = steps;
}

std::vector<int> CaromelAudioProcessor::getCurrentPatternSteps() const
{
    const std::lock_guard<std::mutex> lock (patternLock);
    // Returns a copy taken under the lock, so the caller never sees a half-assigned vector.
    return currentPatternSteps;
}

juce::String CaromelAudioProcessor::getCurrentPatternName() const
{
    const std::lock_guard<std::mutex> lock (patternLock);
    return currentPatternName;
}

void CaromelAudioProcessor::setNoteMask (int mask)
{
    noteMask = NoteSet::sanitiseMask (mask);
}

void CaromelAudioProcessor::setAllowedMidiChannelMask (int mask)
{
    // Only 16 bits are kept, as many as there are MIDI channels. A result of zero means every
    // channel, so 0x10000 becomes 0xFFFF.
    const auto m = (uint16_t) (mask & 0xFFFF);
    allowedMidiChannelMask = m == 0 ? (uint16_t) 0xFFFF : m;
}

int CaromelAudioProcessor::quantizeToScale (int note) const noexcept
{
    // The mask is read atomically, so the audio thread can quantise while the editor sets a new
    // mask.
    return NoteSet::quantize (note, noteMask.load());
}

void CaromelAudioProcessor::setRandomSeed (juce::int64 seed)
{
    arpRandom.setSeed (seed);
}

//==============================================================================
float CaromelAudioProcessor::getLaunchHandleX() const
{
    // This reads the launch position parameter live, so the handle follows automation without a
    // listener.
    return physics.getLaunchHandleX (launchPosValue->load());
}

void CaromelAudioProcessor::updateFunnelGeometry()
{
    // Called only from prepareToPlay and processBlock, on the audio thread.
    physics.updateFunnelGeometry (topWidth.load(), bottomWidth.load());
}

void CaromelAudioProcessor::updatePanicMode (bool on)
{
    // The flag is stored before the request, so applyWorldChanges reads the new value when it
    // takes the bit.
    panicMode = on;
    worldChanges.request (WorldChanges::panic);
}

void CaromelAudioProcessor::setWorldGravity (float value)
{
    worldChanges.setGravityTarget (value);
}

// Restitution works the same way: the value is stored first, and the world takes it at the next
// block.
void CaromelAudioProcessor::setBallRestitution (double restitution)
{
    ballRestitution = restitution;
    worldChanges.request (WorldChanges::restitution);
}

void CaromelAudioProcessor::setCollisionEnabled (bool enabled)
{
    collisionEnabled = enabled;
    worldChanges.request (WorldChanges::collision);
}

// Only the bits taken are applied, each with the latest stored value, so several changes between
// blocks collapse into one.
void CaromelAudioProcessor::applyWorldChanges (uint32_t changes)
{
    if (changes & WorldChanges::gravity)
        physics.setGravity (worldChanges.getGravityTarget());
    if (changes & WorldChanges::restitution)
        physics.setRestitution (ballRestitution.load());
    if (changes & WorldChanges::collision)
        physics.setCollisionMasks (collisionEnabled.load(), wallCategoryBits.load(), ballCategoryBits.load());
    if (changes & WorldChanges::panic)
        physics.setWallsSensor (panicMode.load());
}

//==============================================================================
void CaromelAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The sample rate is used for physics advance and for the 25 ms minimum release in
    // releaseBall.
    currentSampleRate = sampleRate;

    // The world is created once and survives later prepareToPlay calls, so balls in flight keep
    // flying. The initial gravity is replaced by any pending gravity change further down.
    if (! physics.exists())
    {
        physics.create (-9.81f);
        physics.warmUp (ballPoolSize);
    }

    // These reservations let ordinary loads run without allocating on the audio thread.
    scheduler.reserve (reservedMidiEvents, reservedPendingNoteOffs);
    balls.reserve ((size_t) ballPoolSize);
    bodiesToDestroy.reserve ((size_t) ballPoolSize);
    ballPool.reserve ((size_t) ballPoolSize);
    audioPatternCopy.reserve (reservedPatternSteps);
    // For example, a 8192-sample block reserves 131072 bytes, and a 512-sample block keeps the 64
    // KiB floor.
    outputMidi.ensureSize ((size_t) juce::jmax (reservedOutputBytes, samplesPerBlock * 16));
    keyboardMidi.ensureSize (KeyboardNoteQueue::capacity * 16);
    keyboardNotes.drain ([] (const KeyboardNoteQueue::Message&) {}); // keys played while stopped are stale
    {
        // ballSnapshots may be read by the editor at any time, so it is only touched under the
        // snapshot lock.
        const juce::SpinLock::ScopedLockType lock (snapshotLock);
        ballSnapshots.reserve ((size_t) ballPoolSize);
    }
    snapshotInProgress.reserve ((size_t) ballPoolSize);

    previewSound.prepare (sampleRate);

    // Timing restarts from the current sampleClock, which is never reset. Held and pending counts
    // are measured from now, and leftover simulation time is discarded.
    physics.simTimeAccumulator = 0.0;
    stepClock.reset (sampleRate, timeScale.load(), sampleClock);
    heldCountedUpTo = pendingCountedTo = sampleClock;
    syncGrid.reset();
    futureNotes.reserve ((size_t) ballPoolSize * 2);
    timePointMidi.ensureSize (reservedOutputBytes);
    // This must come after the timing reset, which it does not depend on, and before any new block
    // reads ballByInputNote.
    keepKeysOfLiveBalls();

    // The rebuild runs between detaching and reattaching the contact listener; any new geometry
    // step belongs inside that pair.
    physics.attachContactListener (false);
    updateFunnelGeometry();
    physics.attachContactListener (true);

    // Changes asked for while there was no world, or since the last block.
    applyWorldChanges (worldChanges.take());

    // One diagnostic line per loaded pattern, written at each prepareToPlay.
    for (const auto& pattern : patternManager.getPatterns())
        writeDiagnosticLine ("Loaded pattern: " + pattern.name + " steps: " + juce::String ((int) pattern.steps.size()));
}

void CaromelAudioProcessor::keepKeysOfLiveBalls()
{
    // Balls in flight survive a new prepareToPlay, and so do their keys: a key
    // held across it still releases its ball. Only entries whose ball has
    // gone from the world are dropped.
    const auto previous = ballByInputNote;
    // The copy is taken before the table is cleared, so that only entries whose body is still live
    // are written back.
    for (auto& channel : ballByInputNote)
        channel.fill (nullptr);

    if (! physics.exists())
        return;

    // Bodies without a ball record, such as walls, give a null record and are skipped.
    for (auto* body = physics.getWorld()->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        const auto* ball = getBallData (body);
        if (ball == nullptr || ball->dying || ball->inputChannel < 0 || ball->inputChannel > 16
            || ball->inputNote < 0 || ball->inputNote > 127)
            continue;

        const auto channel = (size_t) ball->inputChannel, note = (size_t) ball->inputNote;
        // An entry is kept only if it pointed at this very body. A key whose entry a later launch
        // overwrote leaves the earlier ball unmapped.
        if (previous[channel][note] == body)
            ballByInputNote[channel][note] = body;
    }
}

//==============================================================================
void CaromelAudioProcessor::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int numSamples = audio.getNumSamples();

    // The output is silent except for what the preview sound renders into it.
    audio.clear();

    // Without a world, everything in the block is dropped. With a world, a zero-length block still
    // handles its notes. In both cases the input MIDI is cleared, so nothing passes through.
    if (! physics.exists() || numSamples <= 0)
    {
        if (physics.exists())
            handleNotesOfEmptyBlock (midi);
        midi.clear();
        return;
    }

    // The exchange makes several wall changes since the last block cost only one rebuild.
    if (funnelGeometryDirty.exchange (false))
        updateFunnelGeometry();
    applyWorldChanges (worldChanges.take());

    bodiesToDestroy.clear();

    // Parameters are sampled once, so the whole block plays with one set of values.
    const int modMode = (int) modValue->load();
    const int arpMode = (int) arpTypeValue->load();
    const int maxBouncesIndex = (int) maxBouncesValue->load();
    const bool patternInput = patternInputEnabled.load();

    // Cleared before the panic, so the panic's note-offs are written at the start of this block's
    // output.
    outputMidi.clear();

    if (panicRequested.exchange (false))
        performPanic (numSamples);

    // Computer keyboard notes first, as if they led the host's events at 0.
    keyboardMidi.clear();
    // Each queued key is added at sample 0, in queue order; draining empties the queue.
    keyboardNotes.drain ([this] (const KeyboardNoteQueue::Message& m) { keyboardMidi.addEvent (m.bytes.data(), m.size, 0); });
    // This sets blockTiming, which picks the path below and is also read by handleBounce and
    // startBounceNote.
    beginTimingBlock (numSamples);

    if (blockTiming == NoteTiming::exact)
    {
        // Events, steps and notes each at their own sample.
        runExactBlock (keyboardMidi, midi, numSamples, modMode, arpMode, maxBouncesIndex, patternInput);
        takeSnapshot();
    }
    else
    {
        // Keyboard notes come before the host's notes. Both are handled before the world advances,
        // so balls launched in this block take part in its step.
        handleIncomingMidi (keyboardMidi, numSamples, modMode, patternInput);
        handleIncomingMidi (midi, numSamples, modMode, patternInput);
        physics.advance (numSamples, currentSampleRate, timeScale.load());
        // processBalls must follow advance, because it reads the bounce flags and body states that
        // the step sets.
        processBalls (numSamples, arpMode, maxBouncesIndex, patternInput);
        // Releases the future notes due by the block's last sample. For example, with
        // blockStartSample at 1000 and 512 samples, that sample is 1511.
        releaseDueFutureNotes (blockStartSample + numSamples - 1, numSamples);
        // killBall only marks balls, so destruction waits until every ball of the block has been
        // processed. The snapshot comes afterwards, so it shows no dead balls.
        destroyCollectedBalls();
        takeSnapshot();
        // Note-offs counted down to zero in this block fire here and clear the matching notes on
        // their balls. The scheduler then writes everything queued into outputMidi.
        scheduler.countDownPendingNoteOffs (numSamples, [this] (uint64_t id) { onPendingNoteOffFired (id); });
        dropNoteOffsOfUnstartedNotes();
        scheduler.flush (outputMidi, numSamples);
    }

    // Advanced last, so every event of this block was placed relative to the clock's old value.
    sampleClock += numSamples;

    // The host's input is replaced by the output; events meant to pass through were already copied
    // into outputMidi.
    midi.clear();
    midi.addEvents (outputMidi, 0, -1, 0);

    if (previewSoundAllowed())
        previewSound.render (audio, midi);
}

void CaromelAudioProcessor::handleIncomingMidi (const juce::MidiBuffer& input, int numSamples, int modMode, bool patternInput)
{
    for (const auto metadata : input)
        handleIncomingEvent (metadata, numSamples, modMode, patternInput);
}

void CaromelAudioProcessor::handleIncomingEvent (const juce::MidiMessageMetadata& metadata, int numSamples, int modMode, bool patternInput)
{
    if (metadata.numBytes <= 0)
        return;

    const auto message = metadata.getMessage();
    const int position = metadata.samplePosition;
    // The clamped position is used for output. launchBall gets the raw position and clamps its own
    // offset.
    const int clamped = juce::jlimit (0, numSamples - 1, position);
    const bool isNote = message.isNoteOnOrOff();

    // In pattern input mode, notes never launch balls. Note-ons go to the editor, and every note
    // passes through unchanged.
    if (patternInput && isNote)
    {
        if (message.isNoteOn())
            postPatternInputNote (message.getNoteNumber());
        outputMidi.addEvent (metadata.data, metadata.numBytes, clamped);
        return;
    }

    // Anything from status 0xA0 up, such as aftertouch, controllers, pitch bend or system
    // messages, passes through. A CC 1 also drives the mod wheel mapping.
    if (metadata.data[0] >= 0xA0)
    {
        outputMidi.addEvent (metadata.data, metadata.numBytes, clamped);
        if (message.isControllerOfType (1))
            handleModWheel (modMode, message.getControllerValue());
        return;
    }

    // isNoteOn is false for a zero-velocity note-on, which isNoteOff counts as a release.
    if (message.isNoteOn())
        launchBall (message.getChannel(), message.getNoteNumber(), message.getVelocity(), position, numSamples);
    else if (message.isNoteOff())
        releaseBall (message.getChannel(), message.getNoteNumber(), clamped);
}

void CaromelAudioProcessor::handleNotesOfEmptyBlock (const juce::MidiBuffer& input)
{
    // VST3 hosts flush parameters with blocks of no samples, and some deliver
    // notes in them. Such a block has no room for output and no time passes in
    // it, so the world does not move; but a key let go must still release its
    // ball, and a key pressed launches one, in the order played. What they
    // queue is written at the start of the next block. Everything else in the
    // block (controllers, pass-through) is dropped.
    const bool patternInput = patternInputEnabled.load();

    for (const auto metadata : input)
    {
        // Read from the bytes: nothing here may allocate, whatever comes in.
        if (metadata.numBytes < 3)
            continue;

        // For example, the bytes 0x91 0x3C 0x00 give channel 2, note 60 and a note-off.
        const int type = metadata.data[0] & 0xF0;
        const int channel = (metadata.data[0] & 0x0F) + 1;
        const int note = metadata.data[1];
        const int velocity = metadata.data[2];
        const bool noteOn = type == 0x90 && velocity != 0;
        const bool noteOff = type == 0x80 || (type == 0x90 && velocity == 0);

        if (patternInput)
        {
            if (noteOn)
                postPatternInputNote (note);
        }
        else if (noteOn)
        {
            // Position 0 in a one-sample span clamps every offset to 0.
            launchBall (channel, note, velocity, 0, 1);
        }
        else if (noteOff)
        {
            releaseBall (channel, note, 0);
        }
    }

    // Balls a mono launch cleared away leave now, as at the end of any block.
    destroyCollectedBalls();
}

void CaromelAudioProcessor::handleModWheel (int modMode, int value)
{
    const float maxWidth = PhysicsWorld::maxWidth();
    // This maps controller values 0 to 127 onto widths 0.5 to 9.0. For example, 64 gives about
    // 4.78, before the limit to maxWidth.
    const float target = (float) value * 8.5f / 127.0f + 0.5f;
    auto limit = [] (float x, float lo, float hi) { return std::min (std::max (x, lo), hi); };

    switch ((ModWheelMode) modMode)
    {
        case ModWheelMode::wallTop:
            topWidth = limit (target, 0.5f, maxWidth);
            funnelGeometryDirty = true;
            break;

        case ModWheelMode::wallBottom:
        {
            // Both walls move together, so the funnel keeps its slope.
            const float top = topWidth.load(), bottom = bottomWidth.load();
            // delta is limited so that neither wall leaves 0.5 to maxWidth. For example, with top
            // 2, bottom 1 and value 0 (target 0.5), delta is -0.5, which gives bottom 0.5 and top
            // 1.5.
            const float lo = std::max (0.5f - top, 0.5f - bottom);
            const float hi = std::min (maxWidth - top, maxWidth - bottom);
            const float delta = limit (target - bottom, lo, hi);
            bottomWidth = limit (bottom + delta, 0.5f, maxWidth);
            topWidth = limit (top + delta, 0.5f, maxWidth);
            funnelGeometryDirty = true;
            break;
        }

        case ModWheelMode::gravity:
        case ModWheelMode::decay:
        case ModWheelMode::time:
        {
            // These three modes go through the host parameter, so the engine field changes via
            // parameterChanged, like host automation, with the value normalised to 0–1.
            const char* id = modMode == (int) ModWheelMode::gravity ? ParameterIDs::gravity
                           : modMode == (int) ModWheelMode::decay   ? ParameterIDs::decay
                                                                    : ParameterIDs::time;
            if (auto* parameter = parameters.getParameter (id))
                parameter->setValueNotifyingHost ((float) value / 127.0f);
            break;
        }

        case ModWheelMode::off:
        default:
            break;
    }
}

void CaromelAudioProcessor::performPanic ([[maybe_unused]] int numSamples)
{
    // All Notes Off on every channel at sample 0, ahead of the individual note-offs queued below.
    for (int channel = 1; channel <= 16; ++channel)
        outputMidi.addEvent (juce::MidiMessage::allNotesOff (channel), 0);

    // Offset 0 and no repeated note-off: each note gets a single note-off at the start of the
    // block.
    clearField (0, false);

    // Notes whose balls have gone but whose note-off is still counting down.
    for (const auto& pending : scheduler.pendingNoteOffs)
        if (! pending.cancelled)
            scheduler.queueNoteOff (pending.id, pending.channel, pending.note, 0);
    // Every live pending note-off has just become an immediate one, so the list is emptied to stop
    // them firing again later.
    scheduler.pendingNoteOffs.clear();

    // Any slot still active without a queued note-off gets one. This covers notes that no ball
    // records any longer.
    for (int channel = 1; channel <= 16; ++channel)
        for (int note = 0; note < 128; ++note)
            if (const auto& slot = scheduler.slot (channel, note); slot.active && ! scheduler.hasQueuedNoteOff (slot.id))
                scheduler.queueNoteOff (slot.id, channel, note, 0);
}

void CaromelAudioProcessor::clearFieldForMono (int position, int numSamples)
{
    // For example, position 600 in a 512-sample block gives offset 511.
    clearField (juce::jmin (position, numSamples - 1), true);
}

void CaromelAudioProcessor::clearField (int offset, bool repeatCurrentNoteOff)
{
    // Dying balls are skipped; destroyCollectedBalls stops their notes.
    for (auto* body = physics.getWorld()->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        auto* ball = getBallData (body);
        if (ball == nullptr || ball->dying)
            continue;

        // Pending note-offs are cancelled first, so none of them fires a second note-off after
        // this one.
        cancelPendingNoteOffsOf (*ball);
        for (int i = 0; i < ball->noteCount; ++i)
        {
            auto& note = ball->notes[(size_t) i];
            if (note.active)
            {
                scheduler.queueNoteOff (note.id, note.channel, note.note, offset);
                note.active = false;
            }
        }

        if (ball->noteSounding)
        {
            // Mono sends the current note its own note-off even when it was
            // just stopped among the recorded notes: hosts and receivers
            // compare that output byte for byte. A panic sends one per note.
            if (repeatCurrentNoteOff || ball->findNote (ball->currentNoteId) == nullptr)
                scheduler.queueNoteOff (ball->currentNoteId, ball->currentChannel, ball->currentNote, offset);
            // Cancelled here as well, for a current note that is not among the recorded ones.
            scheduler.cancelPendingNoteOffs (ball->currentNoteId);
            ball->noteSounding = false;
        }

        // The ball is only marked here; the caller must run destroyCollectedBalls to free it.
        killBall (*body, *ball);
    }

    // Every key mapping goes, so a key released later finds no ball.
    for (auto& channel : ballByInputNote)
        channel.fill (nullptr);
}

void CaromelAudioProcessor::launchBall (int channel, int note, int velocity, int position, int numSamples)
{
    // Mono clears the field at the launch position, so the old notes stop where the new one
    // starts.
    if (monoMode.load())
        clearFieldForMono (position, numSamples);

    PhysicsWorld::LaunchSettings launch;
    launch.launchPos = launchPosValue->load();
    launch.velocity = velocity;
    launch.launchStrength = launchStrength.load();
    launch.dynamicLaunch = dynamicLaunch.load() != 0;
    launch.restitution = ballRestitution.load();
    launch.categoryBits = ballCategoryBits.load();
    launch.maskBits = wallCategoryBits.load();

    // The body and the record point at each other; getBallData reads the record back from the
    // body.
    auto* body = physics.launchBall (launch);
    auto* ball = ballPool.acquire();
    balls.push_back (ball);
    body->SetUserData (ball);
    ball->body = body;

    // The output pitch is quantised, while the raw input note is kept for the key mapping.
    const int launchNote = quantizeToScale (note);
    const int outputChannel = scheduler.chooseLaunchChannel (allowedMidiChannelMask.load());
    const int offset = juce::jlimit (0, numSamples - 1, position);

    ball->keyHeld = true;
    ball->heldSamples = -heldSamplesSinceLastCount (offset); // exact: counted from the launch sample
    ball->releaseSamples = -1;
    ball->inputChannel = channel;
    ball->inputNote = note;
    // ballId is also the id of the launch note, which lets releaseBall find that note. fetch_add
    // keeps the ids distinct.
    ball->ballId = noteIdCounter.fetch_add (1);
    ball->currentNoteId = ball->ballId;
    ball->currentChannel = outputChannel;
    ball->currentNote = launchNote;
    ball->noteSounding = true;
    ball->noteCount = 0;
    ball->bounceCount = 0;
    ball->noteVelocity = (float) velocity;
    ball->lastNote = launchNote;
    ball->baseNote = launchNote;
    // Forces the next takeSnapshot to rebuild even without a physics step.
    ballLooksChanged = true;

    // A key outside this range still launches a ball, but no note-off can release it.
    if (channel >= 0 && channel <= 16 && note >= 0 && note <= 127)
        ballByInputNote[(size_t) channel][(size_t) note] = body;

    scheduler.queueNoteOn (ball->ballId, outputChannel, launchNote, velocity, offset);
    ball->recordNote ({ ball->ballId, outputChannel, launchNote, true, false });
}

void CaromelAudioProcessor::releaseBall (int channel, int note, int position)
{
    // Out-of-range keys were never mapped by launchBall, so there is nothing to release.
    if (channel < 0 || channel > 16 || note < 0 || note > 127)
        return;

    // The slot is emptied before any check, so a repeated note-off for the same key finds nothing.
    auto*& slot = ballByInputNote[(size_t) channel][(size_t) note];
    auto* body = slot;
    slot = nullptr;

    auto* ball = getBallData (body);
    if (ball == nullptr || ball->dying)
        return;

    ball->keyHeld = false;
    ball->heldSamples += heldSamplesSinceLastCount (position);
    // At 48000 Hz, the minimum is 1200 samples: a key held 300 samples releases after 1200, and
    // one held 5000 samples after 5000.
    const int minimumSamples = (int) (currentSampleRate * 0.025);
    ball->releaseSamples = juce::jmax (ball->heldSamples, minimumSamples);
    // With a sample rate of 0, or a count of 0 or below, the release length becomes 1 sample.
    if (ball->releaseSamples < 2)
        ball->releaseSamples = 1;

    // The launch note stops at the key's release position, after its pending note-offs are
    // cancelled so none fires twice.
    if (auto* launchNote = ball->findNote (ball->ballId))
    {
        scheduler.cancelPendingNoteOffs (ball->ballId);
        if (launchNote->active)
        {
            scheduler.queueNoteOff (ball->ballId, launchNote->channel, launchNote->note, position);
            launchNote->active = false;
            launchNote->offScheduled = false;
        }
    }

    // The current note is the launch note only while no bounce note has followed it.
    if (ball->currentNoteId == ball->ballId)
        ball->noteSounding = false;

    // Every other sounding note stops releaseSamples after this block starts counting, and each
    // gets its pending note-off only once.
    for (int i = 0; i < ball->noteCount; ++i)
    {
        auto& n = ball->notes[(size_t) i];
        if (n.id != ball->ballId && n.active && ! n.offScheduled)
        {
            scheduler.addPendingNoteOff (n.id, n.channel, n.note, ball->releaseSamples);
            n.offScheduled = true;
        }
    }
}

//==============================================================================
void CaromelAudioProcessor::processBalls (int numSamples, int arpMode, int maxBouncesIndex, bool patternInput)
{
    const bool collisions = collisionEnabled.load();
    const auto wallBits = wallCategoryBits.load();
    const auto ballBits = ballCategoryBits.load();

    // Newest first, the order in which the world lists its bodies. Walking
    // the records rather than the bodies leaves the bodies alone in blocks
    // without a step, where nothing about them can have changed.
    for (auto i = balls.size(); i-- > 0;)
    {
        auto* ball = balls[i];
        if (ball->dying)
            continue;

        auto& body = *ball->body;
        // Ball-to-ball collisions are turned on once per ball, and only while the collision
        // parameter is on.
        if (collisions && ball->ballCollisionsActive == 0)
            physics.enableBallCollisionsIfClear (body, *ball, wallBits, ballBits);

        if (ball->keyHeld)
            ball->heldSamples += numSamples;

        // A false return skips the removal check for this block: the ball has been marked dying,
        // or it is checked again in a later block.
        if (ball->bounced && ! handleBounce (body, *ball, arpMode, maxBouncesIndex, patternInput))
            continue;

        removeIfFinished (body, *ball);
    }
}

const std::vector<int>& CaromelAudioProcessor::patternForBounce()
{
    // Never wait for the message thread: when it holds the lock, play on
    // with the copy taken at an earlier bounce.
    std::unique_lock<std::mutex> lock (patternLock, std::try_to_lock);
    if (lock.owns_lock())
    {
        // The copy never exceeds the reserved capacity, so assign does not allocate. For example,
        // a 1500-step pattern with capacity 1024 plays only its first 1024 steps.
        const size_t count = std::min (currentPatternSteps.size(), std::max (audioPatternCopy.capacity(), reservedPatternSteps));
        audioPatternCopy.assign (currentPatternSteps.begin(), currentPatternSteps.begin() + (std::ptrdiff_t) count);
    }

    // A single 0 step keeps the indexing below valid when no pattern has been copied yet.
    if (audioPatternCopy.empty())
        audioPatternCopy.push_back (0);

    return audioPatternCopy;
}

bool CaromelAudioProcessor::handleBounce (b2Body& body, BallUserData& ball, int arpMode, int maxBouncesIndex, bool patternInput)
{
    ball.bounced = false;
    ballLooksChanged = true;
    // With a limit of 8, bounce 7 sets lastBounce and bounce 8 stops the note and kills the ball.
    const int bounce = ++ball.bounceCount;
    const int limit = bounceLimitForIndex (maxBouncesIndex);

    if (bounce >= limit - 1)
        ball.lastBounce = true;

    if (bounce >= limit)
    {
        stopCurrentNote (ball);
        killBall (body, ball);
        return false;
    }

    const auto& steps = patternForBounce();
    const int numSteps = (int) steps.size();
    const auto choice = Arpeggiator::chooseStep (arpMode, bounce, numSteps, arpRandom);

    int step = steps[(size_t) choice.index];
    if (step == Arpeggiator::rest)
    {
        stopCurrentNote (ball);
        return false;
    }

    if (Arpeggiator::subtractsLastStep (arpMode))
    {
        // The last sounding step goes on the launch pitch; a rest at the end
        // has no pitch to put there.
        for (int i = numSteps; i-- > 0;)
        {
            if (steps[(size_t) i] != Arpeggiator::rest)
            {
                // For example, with steps {0, 4, 7, rest}, a chosen step of 4 becomes 4 - 7 = -3.
                step = (int) juce::jlimit<juce::int64> (-1024, 1024, (juce::int64) step - steps[(size_t) i]);
                break;
            }
        }
    }

    // Steps from a preset are not range-checked; keep the sum well inside int.
    const auto pitch = juce::jlimit<juce::int64> (-1024, 1024, (juce::int64) ball.baseNote + choice.octaveShift + step);
    const int note = quantizeToScale ((int) pitch);

    // Velocity decays at each bounce unless decay-after-release is on and the key is still held.
    // For example, 100 with a factor of 0.8 becomes 80, and truncation drops any fraction.
    const bool holdVelocity = decayAfterReleaseValue->load() > 0.5f && ball.keyHeld;
    if (! holdVelocity)
        ball.noteVelocity = (float) juce::jlimit (0, 127, (int) (ball.noteVelocity * decayFactor.load()));

    // A velocity of 1 or 0 ends the ball along with its note.
    if (ball.noteVelocity < 1.1f)
    {
        stopCurrentNote (ball);
        killBall (body, ball);
        return false;
    }

    const bool left = splitLeft.load(), right = splitRight.load();
    // With both splits or neither, every bounce sounds. Left plays even bounces and right plays
    // odd ones; the bounce is still counted and decayed.
    const bool sounds = (left == right) || (left && bounce % 2 == 0) || (right && bounce % 2 == 1);
    if (! sounds)
        return false;

    // In pattern input mode, sync is bypassed; that path only stops the previous note.
    if (syncActive && ! patternInput)
    {
        // The note, and the stop of the one before it, wait for the next
        // line of the tempo grid; a newer bounce replaces a waiting note.
        const auto bounceSample = blockTiming == NoteTiming::exact ? currentEventSample() : blockStartSample;
        futureNotes.setWaitingBounce (ball, syncGrid.nextLineAtOrAfter (bounceSample), note, (int) ball.noteVelocity);
        return true;
    }

    // The previous note always stops before a new one starts, so each ball sounds at most one
    // bounce note at a time.
    stopCurrentNote (ball);

    if (patternInput)
        return false;

    startBounceNote (ball, note, (int) ball.noteVelocity, false);
    return true;
}

void CaromelAudioProcessor::startBounceNote (BallUserData& ball, int note, int velocity, bool onGridLine)
{
    const auto id = noteIdCounter.fetch_add (1);
    // The channel is chosen when the note starts, not when the bounce was detected.
    const int channel = chooseBounceChannelNow (ball.currentChannel, note);

    // A grid-line note uses the grid position, an exact block uses the bounce sample plus 8, and a
    // block-timed note uses offset 8.
    if (onGridLine)
        scheduler.queueNoteOn (id, channel, note, velocity, eventPosition);
    else if (blockTiming == NoteTiming::exact)
        futureNotes.addNoteOn (currentEventSample() + 8, id, channel, note, velocity);
    else
        scheduler.queueNoteOn (id, channel, note, velocity, 8);

    bool offScheduled = false;
    if (! ball.keyHeld)
    {
        // A block counts a new note-off down from its start; a note moved to
        // a grid line inside the block is measured from there.
        const int countedFrom = onGridLine && blockTiming == NoteTiming::block ? eventPosition : 0;
        scheduler.addPendingNoteOff (id, channel, note, ball.releaseSamples + countedFrom);
        offScheduled = true;
    }

    ball.recordNote ({ id, channel, note, true, offScheduled });
    ball.currentNoteId = id;
    ball.currentChannel = channel;
    ball.currentNote = note;
    ball.noteSounding = true;
    ball.lastNote = note;
    ballLooksChanged = true;
}

void CaromelAudioProcessor::stopCurrentNote (BallUserData& ball)
{
    // Checked even when nothing is sounding, because a deferred note leaves noteSounding false.
    if (! futureNotes.empty())
        futureNotes.dropWaitingBounce (ball); // a note that has not started never will

    if (! ball.noteSounding)
        return;

    // The note-off lands at eventPosition, and any pending delayed note-off for it is cancelled.
    scheduler.queueNoteOff (ball.currentNoteId, ball.currentChannel, ball.currentNote, eventPosition);
    if (auto* note = ball.findNote (ball.currentNoteId))
        note->active = false;
    scheduler.cancelPendingNoteOffs (ball.currentNoteId);
    ball.noteSounding = false;
}

void CaromelAudioProcessor::killBall (b2Body& body, BallUserData& ball)
{
    // Idempotent, so bodiesToDestroy lists each body only once.
    if (ball.dying)
        return;

    ball.dying = true;
    bodiesToDestroy.push_back (&body);

    if (! futureNotes.empty())
        futureNotes.dropWaitingBounce (ball);
}

void CaromelAudioProcessor::removeIfFinished (b2Body& body, BallUserData& ball)
{
    // Bodies move only when the world steps: their state is read once per layout.
    const auto layout = physics.getLayoutGeneration();
    // Cached per layout generation, so blocks without a step reuse the last state.
    if (ball.bodySeenAt != layout)
    {
        const auto state = PhysicsWorld::bodyStateOf (body);
        ball.leftTheWorld = state.leftTheWorld;
        ball.resting = state.resting;
        ball.bodySeenAt = layout;
    }

    const PhysicsWorld::BodyState state { ball.leftTheWorld, ball.resting };
    if (! PhysicsWorld::shouldRemove (state, ball))
        return;

    // A bounce note waiting for its grid line counts as sounding: a ball at
    // rest stays until it has played (asked only of balls about to go).
    if (! ball.noteSounding && ! futureNotes.empty() && futureNotes.hasWaitingBounce (ball))
    {
        ball.noteSounding = true;
        const bool remove = PhysicsWorld::shouldRemove (state, ball);
        ball.noteSounding = false;
        if (! remove)
            return;
    }

    killBall (body, ball);
}

void CaromelAudioProcessor::destroyCollectedBalls()
{
    // Called once before any body is destroyed, and only if there is something to destroy.
    if (! bodiesToDestroy.empty())
        physics.prepareForDestruction();

    for (auto* body : bodiesToDestroy)
    {
        if (auto* ball = getBallData (body))
        {
            // The key mapping is cleared only if it still points at this body; a newer ball on the
            // same key keeps its entry.
            if (ball->inputChannel >= 1 && ball->inputChannel <= 16 && ball->inputNote >= 0 && ball->inputNote <= 127)
            {
                auto& slot = ballByInputNote[(size_t) ball->inputChannel][(size_t) ball->inputNote];
                if (slot == body)
                    slot = nullptr;
            }

            cancelPendingNoteOffsOf (*ball);
            for (int i = 0; i < ball->noteCount; ++i)
            {
                auto& note = ball->notes[(size_t) i];
                if (note.active)
                {
                    scheduler.queueNoteOff (note.id, note.channel, note.note, eventPosition);
                    note.active = false;
                }
            }

            // A note past the recorded ones still gets stopped.
            if (ball->noteSounding && ball->findNote (ball->currentNoteId) == nullptr)
            {
                scheduler.cancelPendingNoteOffs (ball->currentNoteId);
                scheduler.queueNoteOff (ball->currentNoteId, ball->currentChannel, ball->currentNote, eventPosition);
            }
            ball->noteSounding = false;

            // The entry is nulled here and erased in one pass after the loop, which keeps the
            // newest-first order intact.
            auto entry = std::find (balls.begin(), balls.end(), ball);
            if (entry != balls.end())
                *entry = nullptr;

            // User data is cleared before the record goes back to the pool, so the body never
            // points at a reused record.
            body->SetUserData (nullptr);
            ballPool.release (ball);
        }

        // Bodies without a record are destroyed as well.
        physics.destroyBody (body);
    }

    balls.erase (std::remove (balls.begin(), balls.end(), nullptr), balls.end());
    bodiesToDestroy.clear();
}

void CaromelAudioProcessor::takeSnapshot()
{
    // Most blocks make no physics step and play no bounce: the view's
    // snapshot still shows them as they are.
    const auto layout = physics.getLayoutGeneration();
    // The snapshot is rebuilt only when a ball changed or the world stepped.
    if (! ballLooksChanged && layout == snapshotLayout)
        return;

    // Built outside the lock, so that the lock covers only the swap.
    snapshotInProgress.clear();

    for (auto* body = physics.getWorld()->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        // Only dynamic bodies go into the snapshot.
        if (body->GetType() != b2_dynamicBody)
            continue;

        snapshotInProgress.push_back (PhysicsWorld::snapshotOf (*body));
    }

    if (! snapshotLock.tryEnter())
        return; // the editor is copying; it keeps the previous snapshot, and the next block tries again

    // Swapping hands the old snapshot back as the next build buffer, so no allocation happens
    // under the lock.
    ballSnapshots.swap (snapshotInProgress);
    snapshotLock.exit();
    // The flags are reset only after a successful swap, so a failed tryEnter makes the next block
    // rebuild.
    ballLooksChanged = false;
    snapshotLayout = layout;
}

void CaromelAudioProcessor::cancelPendingNoteOffsOf (BallUserData& ball)
{
    // One pass over the pending list instead of one per recorded note.
    for (auto& pending : scheduler.pendingNoteOffs)
        if (! pending.cancelled && ball.findNote (pending.id) != nullptr)
            pending.cancelled = true;
}

void CaromelAudioProcessor::onPendingNoteOffFired (uint64_t id)
{
    // Nulled entries, left by destroyCollectedBalls before its final erase, are skipped.
    for (auto* ball : balls)
    {
        if (ball == nullptr)
            continue;
        if (auto* note = ball->findNote (id))
            note->active = false;
        if (ball->currentNoteId == id)
            ball->noteSounding = false;
    }
}

void CaromelAudioProcessor::postPatternInputNote (int note)
{
    // The callback is read on the message thread, where the editor sets and
    // clears it, so a call never reaches an editor that has gone.
    juce::MessageManager::callAsync ([weakThis = juce::WeakReference<CaromelAudioProcessor> (this), note]
    {
        // The weak reference is null once the processor is gone, so the call does nothing.
        if (auto* processor = weakThis.get())
            if (processor->onPatternInputNote)
                processor->onPatternInputNote (note);
    });
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The host or wrapper takes ownership of the new processor.
    return new CaromelAudioProcessor();
}
