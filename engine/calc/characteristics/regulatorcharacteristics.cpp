/*
 * Turns the stored record of a regulator or a bypass into the state of its branch: the limits of
 * the resistance, the starting resistance, the set value, the band and, where a head is held, the
 * impulse node. Regulators get their limits from capacityRange, a bypass from the friction of its
 * pipe. The state letter is applied after the limits, because it narrows them or replaces the
 * starting value. The order matters: the starting resistance of a regulator is read back from the
 * lower limit, so the limits must be set first. Gaps in the data go to the protocol, and the
 * calculation goes on with defaults or a narrowed range.
 */
#include "engine/calc/characteristics/regulatorcharacteristics.h"

#include "engine/calc/characteristics/pipesectioncharacteristic.h"
#include "engine/input/nodekey.h"
#include "platform/text/numtext.h"
#include "platform/text/utf8.h"

namespace pelta::engine {

namespace {

// Parent part of a node key: kod, uzel and the pipe character at position 30;
// empty for a key of the network itself.
struct ParentPart {
    std::string kod;
    std::string uzel;
    std::string pipe;
};

// A key of exactly kNodeKeyLength characters has no parent in front; a key of another length is
// read as starting with one. The length is counted in characters, not bytes, since the pipe
// letters are Cyrillic and take two bytes in UTF-8. A null node gives the same empty part as a key
// of the network itself.
ParentPart parentPartOf(const NetNode* node) {
    ParentPart part;
    if (node == nullptr || text::charLength(node->Key()) == kNodeKeyLength)
        return part;
    std::string_view key = node->Key();
    // Trimming makes a blank uzel field an empty string, which resolveImpulseNode tests to see
    // whether there is a parent.
    part.kod = std::string(text::trimRight(text::midChars(key, 0, kKodWidth)));
    part.uzel = std::string(text::trimRight(text::midChars(key, kKodWidth, kUzelWidth)));
    part.pipe = text::midChars(key, kNodeKeyLength - 1, 1);
    return part;
}

std::string regulatorName(NetBranch& branch) {
    return branchDisplayName(BranchLink(&branch, false));
}

// "[kod uzel pipe]" with widths 5 and 25.
std::string bracketNodeNameWithPipe(std::string_view kod, std::string_view uzel, std::string_view pipe) {
    // An empty pipe becomes one blank, so the text keeps its width; of a longer pipe text the
    // first character is taken.
    return "[" + text::padChars(kod, kKodWidth) + " " + text::padChars(uzel, kUzelWidth) + " " +
           (pipe.empty() ? std::string(" ") : text::midChars(pipe, 0, 1)) + "]";
}

// Lowest and highest resistance: the given ones where not 0, else from the
// capacity kv and the relative leakage, else the fallback with two lines each.
void capacityRange(CharacteristicContext& context, NetBranch& branch, double kv, double relativeLeakage,
                   double givenLowest, double givenHighest) {
    // A value of 0 means "not given" here and for the upper limit, and the two limits are chosen
    // independently of each other.
    if (givenLowest != 0.0) {
        branch.setLowerLimit(givenLowest);
    } else if (kv != 0.0) {
        // A capacity of 100 gives 10 / 10000 = 0.001.
        branch.setLowerLimit(10.0 / (kv * kv));
    } else {
        // The fallback must not be 0: the callers start from this limit and return 0, which drops
        // the branch, when the resistance is 0.
        branch.setLowerLimit(1e-6);
        context.log.protocol("Не заданы миним. сопр. или пропускная способность\n");
        context.log.protocol("регулятора " + regulatorName(branch) + "\n");
    }
    if (givenHighest != 0.0) {
        branch.setUpperLimit(givenHighest);
    } else if (kv * relativeLeakage != 0.0) {
        // The product test above rules out a zero divisor from either factor. Capacity 100 with
        // leakage 0.01 gives 1e5 / 1e4 / 1e-4 = 1e5.
        branch.setUpperLimit(1e5 / (kv * kv) / (relativeLeakage * relativeLeakage));
    } else {
        // Reads the lower limit just set, so this block has to stay below the first one. With the
        // fallback 1e-6 the upper limit becomes 100.
        branch.setUpperLimit(branch.control().lowerLimit * 1e8);
        context.log.protocol("Не заданы макс. сопр. или относительная протечка\n");
        context.log.protocol("регулятора " + regulatorName(branch) + "\n");
    }
}

NetNode* impulseNodeOf(CharacteristicContext& context, const NetBranch& branch, std::string_view kod,
                       std::string_view uzel, std::string_view pipe, bool retry) {
    // Without a network the callers see the same null as for a node that was not found, and handle
    // it the same way.
    if (context.network == nullptr)
        return nullptr;
    return resolveImpulseNode(*context.network, branch, kod, uzel, pipe, retry);
}

} // namespace

NetNode* resolveImpulseNode(CHeatNetwork& network, const NetBranch& branch, std::string_view kod,
                            std::string_view uzel, std::string_view pipe, bool retry) {
    const ParentPart first = parentPartOf(branch.end1);
    const ParentPart second = parentPartOf(branch.end2);
    const std::string ownKey = formatNodeName(kod, uzel, pipe);
    std::string key = ownKey;
    // Both ends must share kod and uzel of the parent. Their pipe characters are not compared; the
    // prefix takes the one of the first end. In all other cases the plain key is looked up.
    if (!first.uzel.empty() && first.kod == second.kod && first.uzel == second.uzel)
        key = formatNodeName(first.kod, first.uzel, first.pipe) + ownKey;
    NetNode* node = network.FindNode(key);
    // Without retry, a branch inside a scheme does not find a node that exists under its plain key
    // alone.
    if (node == nullptr && retry)
        node = network.FindNode(ownKey);
    return node;
}

std::optional<double> bypassResistance(const BypassRecord& record) {
    const double length = record.dln == 0 ? 1.0 : record.dln;
    const double diameter = record.diam == 0.0 ? 400.0 : record.diam;
    const auto friction = pipeFriction(diameter, record.scher, FrictionLaw::RoughPipe);
    if (!friction)
        return std::nullopt;
    // Local losses are added as an equivalent length, with 0.001 turning millimetres into metres.
    // Diameter 400, lambda 0.02 and loss sum 1.5 give 400 / 0.02 * 1.5 * 0.001 = 30 m on top of
    // the pipe's own length.
    return friction->specificResistance * (length + diameter / friction->lambda * record.sum_m_s * 0.001);
}

int pressureRegulatorCharacteristic(CharacteristicContext& context, NetBranch& branch,
                                    const PressureRegulatorRecord& record) {
    capacityRange(context, branch, record.kv, record.otn_kv, record.min_sm, record.max_sm);
    branch.setImpulseNode(impulseNodeOf(context, branch, record.uzu_k, record.uzu, record.przu, true));
    if (branch.control().impulseNode == nullptr) {
        context.log.protocol("В регуляторе " + regulatorName(branch) +
                             (record.uzu.empty() ? std::string(" не задан узел с регулируемым напором\n")
                                                 : " не найден узел с регулируемым напором " + record.uzu_k +
                                                       " " + record.uzu + "\n"));
    } else {
        // The set value is a full head: elevation 120 and h_uzu 30 give 150. Without a node no
        // target is set.
        branch.setTarget(branch.control().impulseNode->elevation + record.h_uzu);
    }
    branch.resistance = branch.control().lowerLimit;
    // State 'Н' or a missing node makes both limits equal, which leaves no range to move the
    // resistance in.
    if (firstCharOf(record.sost) == U'Н' || branch.control().impulseNode == nullptr)
        branch.setUpperLimit(branch.control().lowerLimit);
    branch.figures().band = record.delta;
    return branch.resistance != 0.0 ? 1 : 0;
}

int flowRegulatorCharacteristic(CharacteristicContext& context, NetBranch& branch,
                                const FlowRegulatorRecord& record) {
    capacityRange(context, branch, record.kv, record.otn_kv, record.min_sm, record.max_sm);
    // Capacity matters here when no lowest resistance is given, since the lower limit then comes
    // from it. Capacity 50 against a set flow of 80 is reported, but the branch is filled all the
    // same.
    if (record.min_sm == 0.0 && record.kv < record.q_zad) {
        context.log.protocol("Пропускная способность регулятора" + regulatorName(branch) + "\n");
        context.log.protocol("меньше требуемого регулируемого расхода регулятора\n");
    }
    branch.resistance = branch.control().lowerLimit;
    branch.setTarget(record.q_zad);
    // 'Н' fixes the resistance at the lower limit. A blank keeps the whole range but starts at
    // 10000, and other letters start at the lower limit.
    const char32_t state = firstCharOf(record.sost);
    if (state == U'Н')
        branch.setUpperLimit(branch.control().lowerLimit);
    else if (state == U' ')
        branch.resistance = 10000.0; // starts nearly closed
    branch.figures().band = record.delta;
    return branch.resistance != 0.0 ? 1 : 0;
}

int diffPressureRegulatorCharacteristic(CharacteristicContext& context, NetBranch& branch,
                                        const DiffPressureRegulatorRecord& record) {
    // This record gives no limits of its own, so both zeros send capacityRange to the capacity or
    // to the fallbacks.
    capacityRange(context, branch, record.kv, record.otn_kv, 0.0, 0.0);
    branch.setImpulseNode(
        impulseNodeOf(context, branch, record.kod_impulsa, record.uzel_impulsa, record.pr_impulsa, false));
    if (branch.control().impulseNode == nullptr) {
        context.log.protocol("В регуляторе " + regulatorName(branch) +
                             (record.uzel_impulsa.empty()
                                  ? std::string(" не задан узел присоединения импульсной трубки\n")
                                  : " не найден узел присоединения импульсной трубки " +
                                        bracketNodeName(record.kod_impulsa, record.uzel_impulsa) + "\n"));
    } else {
        // Stored as it stands, without the node elevation that the pressure regulator adds.
        branch.setTarget(record.h_regul);
    }
    branch.resistance = branch.control().lowerLimit;
    if (firstCharOf(record.sost) == U'Н' || branch.control().impulseNode == nullptr)
        branch.setUpperLimit(branch.control().lowerLimit);
    branch.figures().band = record.delta;
    return branch.resistance != 0.0 ? 1 : 0;
}

int bypassCharacteristic(CharacteristicContext& context, NetBranch& branch, const BypassRecord& record) {
    const std::string name = regulatorName(branch);
    const std::string prefix = "В байпасном участке " + name;
    const char32_t state = firstCharOf(record.sost);
    // A pipe without a friction value is fatal except in state 'У', which takes its resistance
    // from the record. The fatal flag does not end the function; it goes on with 0.
    const auto resistance = bypassResistance(record);
    if (!resistance && state != U'У') {
        context.log.protocol(prefix +
                             text::formatC(" нельзя рассчитать сопротивление: диаметр %g мм\n", record.diam));
        context.log.setFatalError();
    }
    const double computed = resistance.value_or(0.0);

    // Cleared first, so a record with uzu_pr 0 leaves no node from earlier on the branch.
    branch.setImpulseNode(nullptr);
    if (record.uzu_pr != 0) {
        branch.setImpulseNode(impulseNodeOf(context, branch, record.uzu_k, record.uzu, record.przu, true));
        // A named node that is missing ends the function with 0, before the state letter is looked
        // at. An empty name falls through and the bypass is treated as one that holds a flow.
        if (branch.control().impulseNode == nullptr && !record.uzu.empty()) {
            context.log.protocol(prefix + "\n");
            context.log.protocol("не задан узел  " +
                                 bracketNodeNameWithPipe(record.uzu_k, record.uzu, record.przu) +
                                 " определен как 'У', при этом сопротивление байпаса раннее не расчитано\n");
            branch.resistance = 0.0;
            branch.setLowerLimit(computed);
            branch.setUpperLimit(computed);
            return 0;
        }
    }
    if (record.diam == 0.0)
        context.log.protocol(prefix + " не задан диаметр. Установлено значение по умолчанию 400 мм\n");
    if (record.dln == 0)
        context.log.protocol(prefix + " не задана длина. Установлено значение по умолчанию 1 м\n");

    branch.setLowerLimit(computed);
    // State 'Н' closes the range; otherwise a computed 0.002 gives an upper limit of 200000.
    branch.setUpperLimit(state == U'Н' ? computed : computed * 1e8);
    branch.resistance = computed;
    if (branch.control().impulseNode != nullptr && record.uzu_pr != 0) {
        branch.setTarget(branch.control().impulseNode->elevation + record.h);
        branch.figures().band = record.delta_h;
    } else {
        // A flow bypass.
        branch.setTarget(record.q);
        branch.figures().band = record.delta_q;
        if (state == U' ')
            branch.resistance = 1e6;
    }
    // Comes last because the record's own resistance must replace the computed one in both limits
    // and in the start value. Target and band stay as set above; a resistance of 0 makes the
    // function return 0.
    if (state == U'У') {
        branch.resistance = record.sopr;
        branch.setLowerLimit(branch.resistance);
        branch.setUpperLimit(branch.resistance);
        if (record.sopr == 0.0)
            context.log.protocol("Признак состояния байпасного участка " + name +
                                 " определен как 'У', при этом сопротивление байпаса раннее не расчитано\n");
    }
    return branch.resistance != 0.0 ? 1 : 0;
}

} // namespace pelta::engine
