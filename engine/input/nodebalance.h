#pragma once
// Ground levels and external-flow balances that the node adders and branch
// linkers apply from an element row. Any record with the named members (the
// columns of its table) fits.

#include "engine/input/heatnetwork.h"
#include "platform/text/utf8.h"

#include <string_view>

namespace pelta::engine {

// A state text that is empty or blank: the element is in service.
inline bool stateInService(std::string_view sost) {
    return text::trimRight(sost).empty();
}

// "Узел": geodz, or h when geodz is 0.
template <class Row> void plainNodeGround(NetNode* node, const Row& row) {
    if (node != nullptr)
        node->elevation = row.geodz != 0.0 ? row.geodz : row.h;
}
// "Источник тепла", "Насосная станция", "Клапан трехходовой": geodz.
template <class Row> void sourceNodeGround(NetNode* node, const Row& row) {
    if (node != nullptr)
        node->elevation = row.geodz;
}
template <class Row> void stationNodeGround(NetNode* node, const Row& row) {
    sourceNodeGround(node, row);
}
template <class Row> void valveNodeGround(NetNode* node, const Row& row) {
    sourceNodeGround(node, row);
}

// "Узел подпитки": both external flows decrease by r_p - r_v + r_z - r_r.
template <class Row> void makeupNodeBalance(CHeatNetwork& net, NetNode* node, const Row& row) {
    if (node == nullptr)
        return;
    const double flow = row.r_p - row.r_v + row.r_z - row.r_r;
    node->extFlow -= flow;
    net.setExtFlow2(*node, net.extFlow2(*node) - flow);
}
// "Водоразборный прибор": both external flows decrease by r_v.
template <class Row> void drawOffNodeBalance(CHeatNetwork& net, NetNode* node, const Row& row) {
    if (node == nullptr)
        return;
    node->extFlow -= row.r_v;
    net.setExtFlow2(*node, net.extFlow2(*node) - row.r_v);
}

// Moves `flow` from the second end node to the first; only when both exist,
// so the balance of the network stays whole.
inline void moveExternalFlow(CHeatNetwork& net, std::string_view firstKey, std::string_view secondKey,
                             double flow) {
    NetNode* first = net.FindNode(firstKey);
    NetNode* second = net.FindNode(secondKey);
    if (first == nullptr || second == nullptr)
        return;
    first->extFlow += flow;
    second->extFlow -= flow;
}
// "Регулятор расхода" in service: + q_zad at the first end, - q_zad at the second.
template <class Row>
void addFlowRegulatorToNodeBalance(CHeatNetwork& net, std::string_view firstKey, std::string_view secondKey,
                                   const Row& row) {
    if (stateInService(row.sost))
        moveExternalFlow(net, firstKey, secondKey, row.q_zad);
}
// "Байпас" in service without an impulse node (uzu_pr 0): + q and - q.
template <class Row>
void addBypassFlowToNodeBalance(CHeatNetwork& net, std::string_view firstKey, std::string_view secondKey,
                                const Row& row) {
    if (row.uzu_pr == 0 && stateInService(row.sost))
        moveExternalFlow(net, firstKey, secondKey, row.q);
}

} // namespace pelta::engine
