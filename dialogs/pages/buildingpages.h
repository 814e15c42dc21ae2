#pragma once
// The building page "Здание" of a heat source (CBuilding_HEATSOURCE) and of a
// real consumer (CBuilding_REPOTREB): a row of "Здание" linked from the
// owner's nomer_building. A page whose owner has no building, or names one
// that no longer exists, makes a new one (one above the largest number) and
// links the owner at once, so an OK without an edit leaves no unlinked
// building; the consumer's new building takes the consumer's name, height,
// accumulation and elevation. An edit on the page is stored at once and
// copied into the owner row. A window that may not edit makes, links and
// writes nothing. Keys and values reach SQL only as bound values.

#include <string>
#include <vector>

#include "dialogs/framework/pagedialog.h"

namespace pelta::dialogs {

inline constexpr const char* kBuildingTable = "Здание";

class CBuilding : public CPageDialog {
    Q_OBJECT
public:
    static constexpr int kBuildingType = 1; // action code of the building-type picker
    static constexpr int kStreetCodes = 2;
    static constexpr int kStreetTexts = 3;

    CBuilding(CDatabaseSet* databases, int owner, QWidget* parent = nullptr);

    // The owner's link; -1 when its row cannot be read, 0 for none.
    virtual int FindLinkedBuilding();
    // Links the owner to the page's building and copies the kind's fields into it.
    virtual int SyncOwner();
    // Fills a new building from its owner.
    virtual int FillFromOwner();

    int ownerNumber() const { return owner_; }
    // True when the page made its building.
    bool createdBuilding() const { return created_; }

    bool OnFieldEdited(const GridCellInfo& cell) override;
    // Anything but code 10 with action 1 does nothing; action 1 runs the picker.
    int OnCellAction(int code, int actionCode) override;

protected:
    void OnInitDialog() override;
    // The owner's table and the fields copied into it after an edit.
    virtual const char* ownerTable() const = 0;
    virtual std::vector<const char*> copiedFields() const = 0;
    // Finds the building, making one when needed; true when one was made.
    bool findOrCreateBuilding(int& linked);
    // Writes the page's building number into the owner row.
    bool writeOwnerLink();
    // SyncOwner; for a building just made, its empty fields are not copied.
    int syncOwner(bool newBuilding);
    std::string ownerText() const { return std::to_string(owner_); }

private:
    void runBuildingTypePicker();

    int owner_;
    bool created_ = false;
};

class CBuilding_HEATSOURCE : public CBuilding {
    Q_OBJECT
public:
    CBuilding_HEATSOURCE(CDatabaseSet* databases, int owner, QWidget* parent = nullptr);

protected:
    const char* ownerTable() const override;
    std::vector<const char*> copiedFields() const override;
};

class CBuilding_REPOTREB : public CBuilding {
    Q_OBJECT
public:
    CBuilding_REPOTREB(CDatabaseSet* databases, int owner, QWidget* parent = nullptr);

    int FillFromOwner() override;
    // name_building goes into the building, its consumers and the main page.
    int OnGridCommit(CEditGrid& grid, int editorKind, const GridCellInfo& cell) override;

protected:
    void OnInitDialog() override;
    const char* ownerTable() const override;
    std::vector<const char*> copiedFields() const override;
};

} // namespace pelta::dialogs
