/*
 * Keeps a route's steps, handing out missing Ids and chain positions when steps are added and
 * keeping list order in step with Position.
 */
#include "records/InboundRouteDestList.h"
#include "store/KXGlobalsCB.h"

#include <algorithm>
#include <memory>

void TKXInboundRouteDestList::Add(TKXInboundRouteDest* step, int largestKnownId)
{
    // Holds the step so it is freed if taking an Id throws before the list owns it.
    std::unique_ptr<TKXInboundRouteDest> owned(step);
    if (owned->Id < 0)
        owned->Id = TKXGlobalsCB::TakeNextId(TIdCounter::InboundRouteDest, std::max(largestKnownId, MaxId()));
    if (owned->Position < 0) owned->Position = NextPosition();
    TRecordList::Add(owned.release());
}

void TKXInboundRouteDestList::AddCopy(const TKXInboundRouteDest& step)
{
    // Used by TInboundRoute::Assign; it takes no new Id or position.
    TRecordList::Add(new TKXInboundRouteDest(step));
}

int TKXInboundRouteDestList::NextPosition() const
{
    int largest = -1;
    // Gaps are not filled: positions 0, 2 and 5 give 6.
    for (const auto& s : *this) largest = std::max(largest, s->Position);
    return largest + 1;
}

void TKXInboundRouteDestList::SortByPosition()
{
    StableSort([](const TKXInboundRouteDest& a, const TKXInboundRouteDest& b) { return a.Position < b.Position; });
}

bool TKXInboundRouteDestList::SwapPositions(int stepIdA, int stepIdB)
{
    TKXInboundRouteDest* a = FindById(stepIdA);
    TKXInboundRouteDest* b = FindById(stepIdB);
    // If either Id is not listed, nothing changes.
    if (!a || !b) return false;
    std::swap(a->Position, b->Position);
    a->Modified = true;
    b->Modified = true;
    // Re-sorting keeps the list order, which GenerateXML follows, in line with the swapped
    // positions.
    SortByPosition();
    return true;
}
