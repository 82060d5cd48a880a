#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A fixed-capacity map from note ids to a value, for lookups by id on the
// audio thread without scanning a queue. Storage is allocated once, at
// construction; when more ids arrive than it holds, it says so
// (overflowed()) and the caller falls back to scanning until clear().
class NoteIdTable
{
public:
    // capacity: slots, rounded up to a power of two; it holds half as many ids.
    explicit NoteIdTable (std::size_t capacity = 8192);

    // Sets the value of id (adding it); false when the table is full.
    bool assign (uint64_t id, int32_t value) noexcept;
    const int32_t* find (uint64_t id) const noexcept;
    bool overflowed() const noexcept { return overflow; }
    std::size_t size() const noexcept { return used.size(); }

    // Empties the table in time proportional to the ids it holds.
    void clear() noexcept;

private:
    std::size_t slotFor (uint64_t id) const noexcept;

    std::vector<uint64_t> keys;   // 0 marks an empty slot; id 0 is kept apart
    std::vector<int32_t> values;
    std::vector<uint32_t> used;   // occupied slots, reserved to the limit
    std::size_t mask = 0, limit = 0;
    bool hasZero = false;
    int32_t zeroValue = 0;
    bool overflow = false;
};
