#pragma once
// The consumer's scheme view: a scheme view on one scheme file that turns
// hovering and clicks into selections, switch toggles and pick reports to
// its host, and finds elements by their user number and user string for the
// host's commands. The scheme is written back when the view goes, only when
// the file was read whole, the window may edit and something the file keeps
// changed (a switch, a box place, an instrument's text); the write goes to
// its own file beside the target, renamed over it.

#include "substation/view/gui/customview.h"

#include <filesystem>
#include <optional>
#include <string>

namespace pelta::substation {

// What the view reports of a picked element.
struct PickRecord {
    enum Flags { Click = 1, DoubleClick = 2, SwitchedOn = 4, SwitchedOff = 8, InstrumentShown = 16 };
    int group = 0;
    int flags = 0;
    int kind = 0;
    int index = 0;
    std::string typeText;
    int userNumber = 0;
    std::string userString;
};

// The window that hosts a consumer's scheme view.
class SchemeHost {
public:
    virtual ~SchemeHost() = default;
    virtual void OnSchemeElementPicked(const PickRecord& pick) = 0;
};

// The files of scheme `number` for a consumer: read from the consumer's own
// copy in the user data folder, else the shipped "Схемы/<number>.con"; written
// to the consumer's own copy. `owner` tells consumers apart (the scheme
// database and the consumer's key). Nothing for a number that is no plain
// file name part.
struct SchemeFiles {
    std::filesystem::path read;
    std::filesystem::path write;
};
std::optional<SchemeFiles> consumerSchemeFiles(const std::string& number, const std::string& owner);

class CSheme : public CCustomView {
    Q_OBJECT
public:
    static constexpr unsigned kSceneList = 501;

    // Reads `readPath` into the document; `writePath` (none: never written)
    // takes the scheme back when the view goes.
    CSheme(const std::filesystem::path& readPath, const std::filesystem::path& writePath,
           QWidget* parent = nullptr);
    ~CSheme() override;

    void setHost(SchemeHost* host) { host_ = host; }
    void setEditable(bool editable) { editable_ = editable; }
    bool loadedWhole() const { return loadedWhole_; }
    // True when the elements' kept state differs from the file as read.
    bool keptStateDiffers() const;
    // Writes the scheme back when the rules allow; true when written.
    bool SaveScheme();

    void SelectElement(int n, const std::string& s);
    void SetElementState(int on, int n, const std::string& s);
    void SetInstrumentValue(int v, int n, const std::string& s);
    void SetDeviceValue(int v, int n, const std::string& s);
    void ApplyToGroup(int group, int on);
    void SetElementText(int v, int n, const std::string& s, const std::string& text);

    void RebuildScene() override;
    bool ReportPick(int flags) override;

    // The first element of the kinds in order matching (n, s); null when none.
    CTempl* findByUser(std::initializer_list<int> kinds, int n, const std::string& s, int* kind = nullptr,
                       int* index = nullptr);

protected:
    void pickMove() override;
    void pickPress() override;
    void pickDoubleClick() override;

private:
    void LoadScheme(const std::filesystem::path& path);
    bool HitTestAt(bool clear);
    bool HoverSwitch();
    void ToggleSwitchAt();
    void ClickElement(int flags);
    std::string elementBytes() const;

    std::filesystem::path writePath_;
    SchemeHost* host_ = nullptr;
    bool editable_ = true;
    bool loadedWhole_ = false;
    std::string loadedElements_;
};

} // namespace pelta::substation
