/*
 * Keeps points in an ordered map keyed by their exact coordinates and links in a hash map keyed by
 * address; these two maps own everything, and the pointers handed out lead into them. A link is
 * threaded into two singly linked lists, one per end point, so adding or removing one must update
 * both. HopPath writes hop counts into the points and TracePath walks those counts back down from
 * the target. The counts stay in the points after a search, which is why the marks are cleared
 * before the next one.
 */
#include "model/pointgraph.h"

#include <deque>

namespace pelta::model {

CPointGraph::~CPointGraph() {
    RemoveAllLinks();
}

GraphPoint* CPointGraph::GetOrAddPoint(double x, double y, double z) {
    auto [it, inserted] = points_.try_emplace({x, y});
    if (inserted) {
        it->second.x = x;
        it->second.y = y;
        it->second.z = z;
    }
    return &it->second;
}

GraphPoint* CPointGraph::FindPoint(double x, double y, double) {
    auto it = points_.find({x, y});
    return it == points_.end() ? nullptr : &it->second;
}

PointLinkRef CPointGraph::FindLink(const GraphPoint* a, const GraphPoint* b) {
    if (!a || !b)
        return {};
    for (PointLinkRef ref = a->links; ref; ref = ref.next())
        if (ref.other() == b)
            return ref;
    return {};
}

PointLink* CPointGraph::Connect(const GraphPoint* a, const GraphPoint* b, bool allowSecond) {
    if (!a || !b || a == b)
        return nullptr;
    // Looking the points up again by coordinates and comparing addresses refuses a point that
    // belongs to another graph, even at the same place.
    GraphPoint* pointA = FindPoint(a->x, a->y);
    GraphPoint* pointB = FindPoint(b->x, b->y);
    if (pointA != a || pointB != b)
        return nullptr;
    if (!allowSecond)
        if (const PointLinkRef existing = FindLink(pointA, pointB))
            return existing.link;
    auto owned = std::make_unique<PointLink>();
    PointLink* link = owned.get();
    link->end = {pointA, pointB};
    // The link becomes the head of both lists: next[0] continues a's former list and next[1]
    // continues b's.
    link->next[0] = pointA->links;
    pointA->links = PointLinkRef{link, 0};
    link->next[1] = pointB->links;
    pointB->links = PointLinkRef{link, 1};
    links_.emplace(link, std::move(owned));
    return link;
}

void CPointGraph::RemoveLink(PointLinkRef ref) {
    if (!ref || ref.link->end[0] == ref.link->end[1])
        return;
    PointLink* link = ref.link;
    for (std::uint8_t end = 0; end < 2; ++end) {
        // slot addresses either the list head or a next field, so unlinking the first entry and a
        // later one is the same assignment.
        PointLinkRef* slot = &link->end[end]->links;
        while (*slot) {
            if (slot->link == link && slot->end == end) {
                *slot = link->next[end];
                break;
            }
            slot = &slot->link->next[slot->end];
        }
    }
    // Erasing destroys the link, so it comes after both lists have let go of it; the caller's
    // reference dangles from here on.
    links_.erase(link);
}

void CPointGraph::RemoveAllLinks() {
    for (auto& [key, point] : points_)
        point.links = {};
    links_.clear();
    points_.clear();
}

bool CPointGraph::ClearMarks() {
    bool any = false;
    for (auto& [key, point] : points_) {
        any = any || point.visited;
        point.level = -1;
        point.visited = 0;
    }
    for (auto& [address, link] : links_) {
        any = any || link->flag;
        link->flag = 0;
    }
    return any;
}

// Breadth first, so the first level a point gets is its smallest hop count: a chain start, A,
// target gets 0, 1, 2. A level other than -1 counts as reached, so levels left from an earlier
// search would block this one. The search stops once the target is labelled; with a null target it
// labels everything connected to the start.
void CPointGraph::HopPath(GraphPoint* start, const GraphPoint* target) {
    if (!start)
        return;
    start->level = 0;
    std::deque<GraphPoint*> queue{start};
    while (!queue.empty()) {
        GraphPoint* p = queue.front();
        queue.pop_front();
        for (PointLinkRef ref = p->links; ref; ref = ref.next()) {
            GraphPoint* q = ref.other();
            if (q->level != -1 || q == start)
                continue;
            q->level = p->level + 1;
            queue.push_back(q);
            if (q == target)
                return;
        }
    }
}

void CPointGraph::TracePath(const GraphPoint* start, GraphPoint* target,
                            std::vector<dbaccess::MapPoint>& path) const {
    if (!target)
        return;
    std::vector<const GraphPoint*> stack{target};
    const GraphPoint* r = target;
    while (r != start) {
        const GraphPoint* step = nullptr;
        for (PointLinkRef ref = r->links; ref; ref = ref.next()) {
            // A neighbour one level lower lies on a shortest path; among several, the one linked
            // last wins because lists are newest first.
            if (r->level == ref.other()->level + 1) {
                step = ref.other();
                break;
            }
        }
        // A target the search did not reach has level -1 and finds no neighbour at -2, so the path
        // is that target alone.
        if (!step)
            break;
        stack.push_back(step);
        r = step;
    }
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        path.push_back({(*it)->x, (*it)->y, (*it)->z});
}

} // namespace pelta::model
