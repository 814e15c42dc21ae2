#pragma once
// The element windows of the scheme models, shown by the dialog library in
// the order the library expects: the result context, no scheme page, the edit
// permission, the help database of a map card, then the window of the row.
// The end code 3 hands the row to pelta's record editor. The program installs
// one host for the process when the library loads; without it no element
// window can open.

#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "model/elementwindows.h"

namespace pelta::app {

// The dialog library's functions the host calls, and pelta's record editor.
struct ElementLibraryCalls {
    std::function<int(const char* table, int key, int secondKey)> showOut;
    std::function<int(void* document, void* data)> showCxema;
    std::function<int(int isEdit)> setIsEdit;
    std::function<int(int helpDatabase)> setHelp;
    std::function<int(const char* kind, const char* baseFolder, const char* databasePath, int* key,
                      int endDao, void* parent)>
        showObjectFromName;
    std::function<int(const char* baseFolder, const char* databasePath, int endDao, int unused)> showUnvisual;
    // Edits one record (database path, table, key); the dialog's end code.
    std::function<int(const std::string& path, const std::string& table, int key)> editRecord;
};

// The end code by which a window asks for pelta's record editor.
inline constexpr int kEditRecordEnd = 3;
// The help database of a map object card.
inline constexpr int kMapHelpDatabase = 4;

class ElementWindowHost : public model::ElementWindows {
public:
    ElementWindowHost(ElementLibraryCalls calls, std::filesystem::path programFolder);
    int showElementWindow(const model::ElementWindowRequest& request) override;
    model::ElementWindowEnd showElementWindowWithKey(const model::ElementWindowRequest& request) override;
    int showGeobaseObjectCard(const model::ElementWindowRequest& request) override;
    // pelta's own card of a geobase object, shown in place of the library's
    // window; editable as the library's window would be.
    using GeobaseCard =
        std::function<int(QWidget* parent, const model::ElementWindowRequest& request, bool editable)>;
    void setGeobaseCard(GeobaseCard card) { geobaseCard_ = std::move(card); }

    // The window of the objects not drawn on the scheme (system-wide
    // characteristics) of `databasePath`, with no scheme page; false when
    // the library has no such window.
    bool showUnvisual(const std::string& databasePath);
    bool canShowUnvisual() const { return static_cast<bool>(calls_.showUnvisual); }
    // Whether the next windows may change their rows.
    bool editAllowed() const { return editAllowed_; }
    void setEditAllowed(bool allowed) { editAllowed_ = allowed; }
    // pelta's own geobase card is editable only where a scope allowed it.
    bool cardEditAllowed() const { return cardEditAllowed_; }
    void setCardEditAllowed(bool allowed) { cardEditAllowed_ = allowed; }
    // Tells the library the permission now (after a window with another one).
    void restoreEditPermission();
    // The parent of the next windows (the scheme view's window).
    void setParent(QWidget* parent) { parent_ = parent; }
    QWidget* parent() const { return parent_; }
    // The row the last window ended on.
    int lastKey() const { return lastKey_; }

private:
    int show(const model::ElementWindowRequest& request, int helpDatabase);

    ElementLibraryCalls calls_;
    GeobaseCard geobaseCard_;
    std::filesystem::path programFolder_;
    QPointer<QWidget> parent_;
    bool editAllowed_ = true;
    bool cardEditAllowed_ = false;
    int lastKey_ = -1;
};

// The process's host; null while the dialog library is not loaded.
ElementWindowHost* elementWindowHost();
void installElementWindowHost(std::unique_ptr<ElementWindowHost> host);

// The windows opened while it lives get `parent` and the edit permission
// `allowed`; the permission before is restored when it goes, also when an
// exception leaves the scope.
class ElementWindowScope {
public:
    ElementWindowScope(ElementWindowHost& host, QWidget* parent, bool allowed);
    ~ElementWindowScope();
    ElementWindowScope(const ElementWindowScope&) = delete;
    ElementWindowScope& operator=(const ElementWindowScope&) = delete;

private:
    ElementWindowHost& host_;
    QPointer<QWidget> parent_;
    bool allowed_;
    bool cardAllowed_;
    bool changed_;
};

} // namespace pelta::app
