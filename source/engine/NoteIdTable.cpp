/*
 * Maps 64-bit ids to 32-bit values in an open-addressed table with linear probing, all allocated
 * in the constructor so that assign, find and clear never allocate. Key 0 marks an empty slot, so
 * id 0 lives in its own fields. The used list records each filled slot, so clear resets only
 * those. Once half the slots hold ids, assign refuses new ids and raises the overflow flag until
 * clear.
 */
#include "NoteIdTable.h"

NoteIdTable::NoteIdTable (std::size_t capacity)
{
    // Rounds up to a power of two, at least 16: capacity 100 gives 128 slots, mask 127 and room
    // for 64 ids.
    std::size_t slots = 16;
    while (slots < capacity)
        slots *= 2;

    keys.assign (slots, 0);
    values.assign (slots, 0);
    mask = slots - 1;
    limit = slots / 2; // linear probing stays short below half full
    used.reserve (limit);
}

std::size_t NoteIdTable::slotFor (uint64_t id) const noexcept
{
    // Ids are consecutive; a multiplicative hash spreads them over the slots.
    return (std::size_t) ((id * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

bool NoteIdTable::assign (uint64_t id, int32_t value) noexcept
{
    if (id == 0)
    {
        hasZero = true;
        zeroValue = value;
        return true;
    }

    for (auto slot = slotFor (id);; slot = (slot + 1) & mask)
    {
        if (keys[slot] == id)
        {
            values[slot] = value;
            return true;
        }

        if (keys[slot] == 0)
        {
            // Because insertion stops at half full, every probe run in assign and find reaches an
            // empty slot, which ends both loops.
            if (used.size() >= limit)
            {
                overflow = true;
                return false;
            }

            keys[slot] = id;
            values[slot] = value;
            used.push_back ((uint32_t) slot); // within the reserved capacity
            return true;
        }
    }
}

const int32_t* NoteIdTable::find (uint64_t id) const noexcept
{
    if (id == 0)
        return hasZero ? &zeroValue : nullptr;

    for (auto slot = slotFor (id);; slot = (slot + 1) & mask)
    {
        if (keys[slot] == id)
            return &values[slot];
        if (keys[slot] == 0)
            return nullptr;
    }
}

void NoteIdTable::clear() noexcept
{
    for (auto slot : used)
        keys[slot] = 0;
    used.clear();
    hasZero = false;
    overflow = false;
}
