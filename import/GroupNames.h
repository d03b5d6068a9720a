#pragma once

#include "model/ConfigTree.h"

#include <QHashFunctions>
#include <QStringView>

#include <cstddef>
#include <vector>

// The final names of the current group's tags, held by the nodes that carry them: a name
// costs no copy of its own (the tree keeps its text), and emptying the set for the next group
// costs nothing. Open addressing on the names' hashes; a place belongs to the current group
// when it carries the current generation.
//
// A table of our own because the standard ones cost the load of a map measurably more (100 000
// variables, callgrind): std::unordered_multimap by hash 549 -> 579 M instructions (a node
// allocated per tag), QMultiHash 609 M.
class GroupNames
{
public:
    GroupNames() : m_places(16) {}

    // The hash under which the set looks for name and enters it; seeded per process, so that
    // no map can be made whose names all fall on one place.
    static size_t hashOf(QStringView name) { return qHash(name, QHashSeed::globalSeed()); }

    bool contains(QStringView name, size_t hash) const
    {
        for (size_t i = hash & mask();; i = (i + 1) & mask()) {
            const Place &place = m_places[i];
            if (place.generation != m_generation)
                return false;
            if (place.hash == hash && place.tag->textView() == name)
                return true;
        }
    }
    // Adds tag, whose text (not in the set yet) has that hash.
    void insert(size_t hash, const ConfigNode *tag)
    {
        if (2 * (m_count + 1) > m_places.size())
            grow();
        ++m_count;
        placeFor(hash) = {hash, tag, m_generation};
    }
    void clear()
    {
        ++m_generation;
        m_count = 0;
    }

private:
    struct Place
    {
        size_t hash = 0;
        const ConfigNode *tag = nullptr;
        quint64 generation = 0; // the set's generations start at 1
    };

    size_t mask() const { return m_places.size() - 1; }
    Place &placeFor(size_t hash)
    {
        size_t i = hash & mask();
        while (m_places[i].generation == m_generation)
            i = (i + 1) & mask();
        return m_places[i];
    }
    void grow()
    {
        std::vector<Place> old(m_places.size() * 2);
        old.swap(m_places);
        for (const Place &place : old) {
            if (place.generation == m_generation)
                placeFor(place.hash) = place;
        }
    }

    std::vector<Place> m_places;
    size_t m_count = 0;
    quint64 m_generation = 1;
};
