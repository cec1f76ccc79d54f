#pragma once
// A depth-first, pre-order walk over the groups of a tree. Started at the root it visits every
// group once; started below the root it goes on past the starting group's subtree into the rest
// of the tree.

class TSeGraphGroup;

class TSeGraphIterator {
public:
    explicit TSeGraphIterator(TSeGraphGroup* start) : m_current(start) {}

    TSeGraphGroup* getCurrent() const { return m_current; }
    // Moves to the next group; false (and no current group) at the end.
    bool next();

private:
    TSeGraphGroup* m_current;
};
