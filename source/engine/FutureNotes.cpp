/*
 * Keeps pending note-ons and per-ball waiting bounce notes in one unsorted vector, in the order
 * they were added, and looks them up and removes them by linear scans. Callers add entries with
 * addNoteOn or setWaitingBounce and drain them through takeDue. takeDue repeatedly asks
 * indexOfEarliest for the entry with the smallest due sample not after t. Waiting bounces are
 * found by the ball's address alone, and note-ons by id or by channel and note.
 */
#include "FutureNotes.h"

#include <algorithm>
#include <limits>

void FutureNotes::addNoteOn (int64_t due, uint64_t id, int channel, int note, int velocity)
{
    Entry e;
    e.kind = Entry::Kind::noteOn;
    e.due = due;
    e.id = id;
    e.channel = channel;
    e.note = note;
    e.velocity = velocity;
    entries.push_back (e);
}

void FutureNotes::setWaitingBounce (BallUserData& ball, int64_t due, int note, int velocity)
{
    // The newer bounce takes the older one's place: one note per ball and line.
    dropWaitingBounce (ball);

    Entry e;
    e.kind = Entry::Kind::waitingBounce;
    e.due = due;
    e.note = note;
    e.velocity = velocity;
    e.ball = &ball;
    entries.push_back (e);
}

bool FutureNotes::dropWaitingBounce (const BallUserData& ball) noexcept
{
    const auto it = std::find_if (entries.begin(), entries.end(), [&] (const Entry& e)
                                  { return e.kind == Entry::Kind::waitingBounce && e.ball == &ball; });
    if (it == entries.end())
        return false;
    // erase keeps the remaining entries in their added order, which takeDue relies on to break
    // ties.
    entries.erase (it);
    return true;
}

bool FutureNotes::hasWaitingBounce (const BallUserData& ball) const noexcept
{
    return std::any_of (entries.begin(), entries.end(), [&] (const Entry& e)
                        { return e.kind == Entry::Kind::waitingBounce && e.ball == &ball; });
}

bool FutureNotes::dropNoteOn (uint64_t id) noexcept
{
    const auto it = std::find_if (entries.begin(), entries.end(), [&] (const Entry& e)
                                  { return e.kind == Entry::Kind::noteOn && e.id == id; });
    if (it == entries.end())
        return false;
    entries.erase (it);
    return true;
}

bool FutureNotes::hasNoteOn (int channel, int note) const noexcept
{
    // Matches any pending note-on on that channel and note, whatever its id or due sample.
    return std::any_of (entries.begin(), entries.end(), [&] (const Entry& e)
                        { return e.kind == Entry::Kind::noteOn && e.channel == channel && e.note == note; });
}

int64_t FutureNotes::nextDue() const noexcept
{
    // Starting at INT64_MAX makes an empty list report no due sample rather than zero.
    int64_t earliest = std::numeric_limits<int64_t>::max();
    for (const auto& e : entries)
        earliest = std::min (earliest, e.due);
    return earliest;
}

std::ptrdiff_t FutureNotes::indexOfEarliest (int64_t notAfter) const noexcept
{
    std::ptrdiff_t best = -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].due <= notAfter && (best < 0 || entries[i].due < entries[(size_t) best].due))
            best = (std::ptrdiff_t) i;
    return best;
}
