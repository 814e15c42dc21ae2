/*
 * Opens element windows through the dialog library's functions and keeps the state they share:
 * parent, edit permissions and last row. The row windows go through `show`, which sets the
 * library's context before each window. `ElementWindowScope` changes the parent and permissions
 * for a while and puts them back.
 */
#include "app/gui/schemeview/elementwindowhost.h"

namespace pelta::app {

namespace {

// Empty until a host is installed. Installing another destroys the one before, so pointers from
// `elementWindowHost` shouldn't be kept across that.
std::unique_ptr<ElementWindowHost>& installedHost() {
    static std::unique_ptr<ElementWindowHost> host;
    return host;
}

} // namespace

ElementWindowHost::ElementWindowHost(ElementLibraryCalls calls, std::filesystem::path programFolder)
    : calls_(std::move(calls)), programFolder_(std::move(programFolder)) {}

int ElementWindowHost::show(const model::ElementWindowRequest& request, int helpDatabase) {
    if (!calls_.showObjectFromName)
        return model::kWindowCancelled;
    calls_.showOut(request.resultTable.empty() ? nullptr : request.resultTable.c_str(),
                   request.firstResultKey, request.secondResultKey);
    calls_.showCxema(nullptr, nullptr);
    calls_.setIsEdit(editAllowed_ ? 1 : 0);
    if (helpDatabase)
        calls_.setHelp(helpDatabase);
    // The library takes the key by pointer and may move it to another row, so the value after the
    // call is the one kept and handed to the record editor.
    int key = request.row;
    const std::string base = programFolder_.string() + "/";
    const int end = calls_.showObjectFromName(request.table.c_str(), base.c_str(),
                                              request.databasePath.c_str(), &key, 1, parent_.data());
    lastKey_ = key;
    // The editor opens only with edit permission. Its own end code is dropped, so the caller still
    // gets 3.
    if (end == kEditRecordEnd && calls_.editRecord && editAllowed_)
        calls_.editRecord(request.databasePath, request.table, key);
    return end;
}

int ElementWindowHost::showElementWindow(const model::ElementWindowRequest& request) {
    return show(request, 0);
}

model::ElementWindowEnd
ElementWindowHost::showElementWindowWithKey(const model::ElementWindowRequest& request) {
    const int end = show(request, 0);
    return {end, lastKey_};
}

int ElementWindowHost::showGeobaseObjectCard(const model::ElementWindowRequest& request) {
    // Both permissions are needed: `cardEditAllowed_` starts false, so outside a scope that allows
    // editing the card is read-only by default.
    if (geobaseCard_)
        return geobaseCard_(parent_.data(), request, editAllowed_ && cardEditAllowed_);
    model::ElementWindowRequest card = request;
    // A card has no result context, so a copy of the request goes on with an empty table, which
    // `show` passes as null, and keys of -1.
    card.resultTable.clear();
    card.firstResultKey = card.secondResultKey = -1;
    return show(card, kMapHelpDatabase);
}

bool ElementWindowHost::showUnvisual(const std::string& databasePath) {
    if (!calls_.showUnvisual)
        return false;
    if (calls_.showCxema)
        calls_.showCxema(nullptr, nullptr);
    restoreEditPermission();
    const std::string base = programFolder_.string() + "/";
    calls_.showUnvisual(base.c_str(), databasePath.c_str(), 1, 0);
    return true;
}

void ElementWindowHost::restoreEditPermission() {
    if (calls_.setIsEdit)
        calls_.setIsEdit(editAllowed_ ? 1 : 0);
}

ElementWindowHost* elementWindowHost() {
    return installedHost().get();
}

void installElementWindowHost(std::unique_ptr<ElementWindowHost> host) {
    installedHost() = std::move(host);
}

// The old values are saved in the initializers, before the body overwrites them.
ElementWindowScope::ElementWindowScope(ElementWindowHost& host, QWidget* parent, bool allowed)
    : host_(host), parent_(host.parent()), allowed_(host.editAllowed()), cardAllowed_(host.cardEditAllowed()),
      changed_(allowed != host.editAllowed()) {
    host_.setParent(parent);
    host_.setEditAllowed(allowed);
    host_.setCardEditAllowed(allowed);
}

ElementWindowScope::~ElementWindowScope() {
    host_.setParent(parent_.data());
    host_.setEditAllowed(allowed_);
    host_.setCardEditAllowed(cardAllowed_);
    // The library holds its own copy of the permission, so it is told again only if the scope had
    // changed it.
    if (changed_)
        host_.restoreEditPermission();
}

} // namespace pelta::app
