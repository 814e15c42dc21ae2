/*
 * Sizes the throttling devices consumer by consumer and turns the stored records into values for
 * the orifice and elevator rows. The pass hashes its side tables by consumer key, sizes each row
 * that takes part and has a positive a21, and keeps the record both in table order and by key. The
 * write-back functions then read the keyed records and take the owner row from the consumer index.
 * They therefore need a finished pass and an index built over the same consumer rows.
 */
#include "engine/calc/sizing/throttlingpass.h"

#include "engine/input/nodekey.h"

#include <algorithm>
#include <unordered_map>

namespace pelta::engine {

namespace {

// The results, the side tables and the index all meet through this one key, so a change here must
// hold for every one of them.
std::string consumerKey(std::string_view kod, std::string_view uzel) {
    return formatNodeName(kod, uzel, " ");
}

bool beginsWithZe(std::string_view text) {
    return text.starts_with("З") || text.starts_with("з");
}

// The elevator page stores "У" for "Запрещено"; older files hold "З".
bool nozzleResizeForbidden(std::string_view pr_elevat) {
    return pr_elevat.starts_with("У") || pr_elevat.starts_with("у") || beginsWithZe(pr_elevat);
}

// The stored result of a consumer that takes part, and its row; null when there is none.
std::pair<const ThrottlingDrOutRow*, const ThrottlingPassConsumer*>
resultOf(std::string_view kod, std::string_view uzel, const ThrottlingPassResult& result,
         const ThrottlingConsumerIndex& consumers) {
    const ThrottlingPassConsumer* owner = consumers.find(kod, uzel);
    // Participation is tested again on the owner because the index holds the last row of a key,
    // while the stored record may come from an earlier duplicate. If that last row does not take
    // part, the record is not handed out.
    if (owner == nullptr || !takesPartInThrottling(owner->pr_shaibi, owner->pr_avar_TP))
        return {nullptr, nullptr};
    const auto it = result.results.find(consumerKey(kod, uzel));
    if (it == result.results.end())
        return {nullptr, nullptr};
    return {&it->second, owner};
}

} // namespace

ThrottlingConsumerIndex::ThrottlingConsumerIndex(const std::vector<ThrottlingPassConsumer>& consumers) {
    byKey_.reserve(consumers.size());
    // The map keeps pointers into the caller's vector, which must outlive the index and must not
    // be resized meanwhile.
    for (const ThrottlingPassConsumer& c : consumers)
        byKey_.insert_or_assign(consumerKey(c.consumer.kod, c.consumer.uzel), &c);
}

const ThrottlingPassConsumer* ThrottlingConsumerIndex::find(std::string_view kod,
                                                            std::string_view uzel) const {
    const auto it = byKey_.find(consumerKey(kod, uzel));
    return it == byKey_.end() ? nullptr : it->second;
}

bool takesPartInThrottling(std::string_view pr_shaibi, std::string_view pr_avar_TP) {
    // Only the first letter counts. An empty pr_shaibi does not exclude a consumer, but an empty
    // pr_avar_TP does.
    return !pr_shaibi.starts_with("Н") && pr_avar_TP.starts_with("Ш");
}

double largestPipeDiameter(CHeatNetwork& network, std::string_view key,
                           const std::function<double(const NetBranch&)>& pipeDiameter) {
    const NetNode* node = network.FindNode(key);
    double largest = 0.0;
    if (node == nullptr)
        return largest;
    for (BranchLink link = node->incident; link; link = link.next())
        if (link.branch()->kind == kBranchPipeSection)
            largest = std::max(largest, pipeDiameter(*link.branch()));
    return largest;
}

ThrottlingPassResult runThrottlingPass(const ThrottlingPassInputs& in, MessageLog& messages,
                                       CharacteristicLog& errors) {
    // Looked up only, never walked: hashed.
    std::unordered_map<std::string, const ThrottlingPtOut*> ptOut;
    ptOut.reserve(in.ptOut.size());
    // Pointers to the input rows are stored, not copies. With duplicate keys the last row wins,
    // here and in the two maps below.
    for (const ThrottlingPtOutRow& r : in.ptOut)
        ptOut[consumerKey(r.kod, r.uzel)] = &r.values;
    std::unordered_map<std::string, const ThrottlingElevatorRow*> elevators;
    elevators.reserve(in.elevators.size());
    for (const ThrottlingElevatorRow& r : in.elevators)
        elevators[consumerKey(r.kod_p, r.uzel_p)] = &r;
    std::unordered_map<int, double> buildingHeights;
    buildingHeights.reserve(in.buildings.size());
    for (const ThrottlingBuildingRow& r : in.buildings)
        buildingHeights[r.nomer_building] = r.h;

    ThrottlingPassResult result;
    for (const ThrottlingPassConsumer& row : in.consumers) {
        const ThrottlingConsumer& c = row.consumer;
        if (!takesPartInThrottling(row.pr_shaibi, row.pr_avar_TP))
            continue;
        const std::string key = consumerKey(c.kod, c.uzel);
        const auto pt = ptOut.find(key);
        // Written as a negated comparison so that a NaN head is skipped along with zero and
        // negative ones.
        if (pt == ptOut.end() || !(pt->second->a21 > 0.0))
            continue;
        ThrottlingSurroundings around;
        if (const auto e = elevators.find(key); e != elevators.end())
            around.elevatorNumberOnRecord = e->second->a5;
        if (const auto b = buildingHeights.find(row.nomer_building); b != buildingHeights.end())
            around.buildingHeight = b->second;
        if (in.designTemps)
            around.designTemps = in.designTemps(c.kodtr);

        // The log is emptied before each sizing because its whole text becomes this consumer's
        // comment below.
        messages.clear();
        ThrottlingDrOutRow record;
        // A refused row adds nothing to either container, and the record of an earlier row with
        // the same key stays in place.
        if (sizeConsumerThrottling(c, openDrawOffFlows(c, *pt->second), around, *pt->second, record, messages,
                                   errors) == SizingOutcome::Refused)
            continue;
        if (in.network != nullptr && in.pipeDiameter) {
            record.diam_P =
                largestPipeDiameter(*in.network, formatNodeName(c.kod, c.uzel, "П"), in.pipeDiameter);
            record.diam_O =
                largestPipeDiameter(*in.network, formatNodeName(c.kod, c.uzel, "О"), in.pipeDiameter);
        }
        record.kod = c.kod;
        record.uzel = c.uzel;
        record.comment = messages.textForComment();
        // The copy must come before the move, which empties the record. A duplicate key adds a
        // second entry to drOut but replaces the one in results.
        result.drOut.push_back(record);
        result.results[key] = std::move(record);
    }
    return result;
}

std::optional<OrificeWriteBack> orificeWriteBack(const OrificeRow& row, const ThrottlingPassResult& result,
                                                 const ThrottlingConsumerIndex& consumers,
                                                 const SchemeBranchCode& branchCode) {
    const auto [record, owner] = resultOf(row.kod_p, row.uzel_p, result, consumers);
    if (record == nullptr || beginsWithZe(row.name_home))
        return std::nullopt;
    const std::optional<std::optional<int>> code = branchCode(owner->consumer.cxema, row);
    if (!code)
        return std::nullopt; // no scheme network of that name
    OrificeWriteBack writeBack;
    if (!*code)
        return writeBack;
    writeBack.kol_home = 1;
    // Equipment code of the branch -> the device column of the record.
    static const std::map<int, int> kDeviceColumn = {{1, 21}, {2, 27}, {3, 30},  {4, 18},
                                                     {5, 12}, {6, 39}, {37, 33}, {45, 36}};
    // A code outside the map still reports kol_home = 1 and leaves dru_home unset. Code 4, for
    // example, selects b[18], the back-pressure orifice diameter set during sizing.
    if (const auto column = kDeviceColumn.find(**code); column != kDeviceColumn.end())
        writeBack.dru_home = record->b[static_cast<std::size_t>(column->second)];
    return writeBack;
}

std::optional<ElevatorWriteBack> elevatorWriteBack(const ThrottlingElevatorRow& row,
                                                   const ThrottlingPassResult& result,
                                                   const ThrottlingConsumerIndex& consumers) {
    const ThrottlingDrOutRow* record = resultOf(row.kod_p, row.uzel_p, result, consumers).first;
    if (record == nullptr || nozzleResizeForbidden(row.pr_elevat))
        return std::nullopt;
    ElevatorWriteBack writeBack;
    // A zero diameter is written back too; only a negative one leaves du_elevat unset.
    if (!(record->b[7] < 0.0))
        writeBack.du_elevat = record->b[7];
    // The cast drops the fraction and does not round: 3.9 becomes 3.
    writeBack.a5 = static_cast<long>(record->b[11]);
    return writeBack;
}

} // namespace pelta::engine
