#pragma once
// The pages of the explorer bar "Проводник": the geobase layers ("Геобаза"),
// the schemes and their objects ("Схема"), the address search ("Адрес") and
// the search by residential complex ("Жилые комплексы"). Pages act on the
// active scheme view through ExplorerViewServices; the digital map's layers
// come through LayerClassifier; the address page is CAddressPage.

#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace pelta::dao {
class Database;
}

namespace pelta::app {

// Images of the pages' trees: 4 off, 5 on, 6 the third state of a scheme item.
enum TreeImage : int { ImageOff = 4, ImageOn = 5, ImageThird = 6 };

// One layer of the map's classifier.
struct MapLayerEntry {
    std::string name;
    std::string alias;
    bool visible = true;
    int kind = 0;             // 1 point, 2 line, 3 area
    std::string databasePath; // of the layer's table; empty: none
    std::string table;
};

// The digital map's layer classifier.
class LayerClassifier {
public:
    virtual ~LayerClassifier() = default;
    virtual std::vector<MapLayerEntry*> layers() = 0;
    // The layer named `name` without regard to case, or null.
    virtual MapLayerEntry* findLayer(const std::string& name) = 0;
    // Writes the classifier file with every layer's visible flag.
    virtual void save() = 0;
    // The database of a layer's table, opened on first use; null when it has none.
    virtual dao::Database* layerDatabase(MapLayerEntry& layer) = 0;
};

// What the explorer's pages ask of the active scheme view.
class ExplorerViewServices {
public:
    virtual ~ExplorerViewServices() = default;
    virtual bool hasTableRight(const std::string& table) = 0;
    virtual void markModified() = 0;
    virtual void redraw() = 0;
    virtual void markNodesByCode(const QString& code, int state) = 0;
    virtual void showNodeByName(const QString& name) = 0;
    virtual void setActiveScheme(const QString& fileTitle) = 0;
    virtual void ensurePointVisible(double x, double y) = 0;
    virtual void setPickTool(MapLayerEntry& layer) = 0;
    virtual void openGeobaseTable(MapLayerEntry& layer) = 0;
    virtual void deleteLayerObject(MapLayerEntry& layer) = 0;
    virtual void createMapLayer(const QString& name) = 0;
    // The layer style dialog; true after its OK.
    virtual bool editLayerStyle(MapLayerEntry& layer) = 0;
    // "Начинайте создавать %s" and the other messages of the pages.
    virtual void message(const QString& text) = 0;
};

// The active scheme view's services, or null when no scheme view is open.
using ViewServicesSource = std::function<ExplorerViewServices*()>;

// Tree operations of the geobase and scheme code.
QTreeWidgetItem* findTreeChild(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& text);
QTreeWidgetItem* findOrInsertTreeChild(QTreeWidget* tree, QTreeWidgetItem* parent, int image,
                                       const QString& text);
QTreeWidgetItem* insertTreeItemSelected(QTreeWidget* tree, const QString& text, int image, int selectedImage,
                                        QTreeWidgetItem* parent);
void setTreeItemCheck(QTreeWidgetItem* item, bool on);
int treeItemImage(const QTreeWidgetItem* item);
void setTreeItemImage(QTreeWidgetItem* item, int image);

// A page's tree that tells icon clicks, label clicks and right clicks apart.
class ExplorerTree;

class GeobaseLayersPage : public QWidget {
    Q_OBJECT
public:
    explicit GeobaseLayersPage(ViewServicesSource views, QWidget* parent = nullptr);
    void SetClassifier(LayerClassifier* classifier) { classifier_ = classifier; }
    QTreeWidget* tree() const;
    // Adds a layer item under `parent` (null: top level).
    QTreeWidgetItem* addLayerItem(QTreeWidgetItem* parent, MapLayerEntry& layer);
    MapLayerEntry* layerOf(const QTreeWidgetItem* item) const;

    // Click on an item's icon: inverts its check (or sets `value`), passes it
    // to every child, and for a layer sets its visibility and saves.
    void iconClicked(QTreeWidgetItem* item, std::optional<bool> value = std::nullopt);
    void labelClicked(QTreeWidgetItem* item);
    // The popup's commands on the remembered item (15291, 15346, 15347, 15350, 15349).
    std::vector<int> menuCommands(QTreeWidgetItem* item);
    void runCommand(int command);

private:
    ExplorerTree* tree_;
    ViewServicesSource views_;
    LayerClassifier* classifier_ = nullptr;
    QTreeWidgetItem* rememberedItem_ = nullptr;
    MapLayerEntry* rememberedLayer_ = nullptr;
};

class SchemeTreePage : public QWidget {
    Q_OBJECT
public:
    explicit SchemeTreePage(ViewServicesSource views, QWidget* parent = nullptr);
    QTreeWidget* tree() const;
    // The display state of an item (0 image 5, 1 image 4, 2 image 6), kept
    // in the item itself, so it goes with the item.
    int state(const QTreeWidgetItem* item) const;
    void setState(QTreeWidgetItem* item, int state);
    void iconClicked(QTreeWidgetItem* item, std::optional<int> requested = std::nullopt);
    void labelClicked(QTreeWidgetItem* item);
    // "Активная" (15291) on the remembered item.
    void makeActive(QTreeWidgetItem* item);
    // The database's item (its file title) with `branches` under it, made
    // anew when present; each item with image 5. The database's item.
    struct Branch {
        QString text;
        QStringList children;
    };
    QTreeWidgetItem* fillSchemeTree(const QString& databaseTitle, const std::vector<Branch>& branches);

private:
    void markLeaf(QTreeWidgetItem* item, int state);

    ExplorerTree* tree_;
    ViewServicesSource views_;
};

class ComplexSearchPage : public QWidget {
    Q_OBJECT
public:
    explicit ComplexSearchPage(ViewServicesSource views, QWidget* parent = nullptr);
    // Keeps the classifier and fills the list again.
    void SetMap(LayerClassifier* classifier);
    QListWidget* list() const { return list_; }
    bool filled() const { return filled_; }
    // Brings the first point of the complex into view; false when it has none.
    bool choose(const QString& name);

private:
    void fill();

    QListWidget* list_;
    ViewServicesSource views_;
    LayerClassifier* classifier_ = nullptr;
    bool filled_ = false;
};

} // namespace pelta::app
