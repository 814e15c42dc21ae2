/*
 * Runs a consumer's scheme view: it loads the document, answers the pointer and carries out the
 * host's commands. The hit tests store kind and index in picked_, and toggling, clicking and
 * reporting then work on that element, so they belong after a successful test. Commands find their
 * element by user number and string instead. Drawing is compiled into one display list, which
 * RebuildScene has to renew before changed elements show in it. A copy of the elements' bytes,
 * taken at loading, decides whether there is anything to save.
 */
#include "substation/view/gui/sheme.h"

#include "platform/fs/folders.h"
#include "substation/scheme/schemefile.h"
#include "substation/view/gui/glsink.h"

#include <GL/gl.h>

#include <cstdint>
#include <fstream>

namespace pelta::substation {

namespace {

constexpr const char* kProgram = "Strova";

// Kinds in the orders the host's commands search them.
constexpr std::initializer_list<int> kSelectOrder = {2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
// Differs from kSelectOrder in trying kind 1 before kind 2, which matters when both hold a
// matching element.
constexpr std::initializer_list<int> kAllKinds = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};

// An empty string matches on the number alone.
bool matches(const CTempl& element, int n, const std::string& s) {
    const CommonData common = element.GetCommonData();
    return common.userNumber == n && (s.empty() || common.userString == s);
}

// A scheme number that can stand in a file name as it is.
bool plainNumber(const std::string& number) {
    // Refusing a leading dot rules out "." and ".." as well as hidden names. The limit of 64
    // counts bytes, not letters.
    if (number.empty() || number.size() > 64 || number.front() == '.')
        return false;
    for (const char c : number)
        if (c == '/' || c == '\\' || c == '\0' || static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

// 64-bit FNV-1a as 16 hex digits. The result is the same in every run, which the file name depends
// on to be found again. The multiplication is meant to wrap.
std::string fnv1a(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(16, '0');
    // Fills from the right, lowest four bits first, so a hash of 0x2A ends in "2a" after fourteen
    // zeros.
    for (int i = 15; i >= 0; --i, hash >>= 4)
        out[static_cast<std::size_t>(i)] = kHex[hash & 15];
    return out;
}

} // namespace

std::optional<SchemeFiles> consumerSchemeFiles(const std::string& number, const std::string& owner) {
    if (!plainNumber(number))
        return std::nullopt;
    const std::string shipped = "Схемы/" + number + ".con";
    const std::string own = "Схемы/" + number + "." + fnv1a(owner) + ".con";
    SchemeFiles files;
    // The consumer's own copy is tried first so that saved changes win over the shipped scheme.
    // With neither present, read stays empty and the view starts without reading a file, though
    // write is still set.
    if (auto found = fs::locateDataFile(kProgram, own))
        files.read = *found;
    else if (auto shippedFound = fs::locateDataFile(kProgram, shipped))
        files.read = *shippedFound;
    files.write = fs::userDataFolder(kProgram) / std::filesystem::path(own);
    return files;
}

CSheme::CSheme(const std::filesystem::path& readPath, const std::filesystem::path& writePath, QWidget* parent)
    : CCustomView(parent), writePath_(writePath) {
    LoadScheme(readPath);
}

CSheme::~CSheme() {
    // The document is still alive in the destructor's body. A failed write goes unreported here.
    SaveScheme();
}

void CSheme::LoadScheme(const std::filesystem::path& path) {
    // Stays false for a missing or partly read file, which keeps SaveScheme from replacing a good
    // file with an incomplete document.
    loadedWhole_ = false;
    if (!path.empty()) {
        // With an error code the check returns false on failure instead of throwing.
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) {
            const SchemeReadResult result = readSchemeFile(path, doc_);
            loadedWhole_ = result.complete;
        }
    }
    applyScreenBlock();
    screen_.back2 = screen_.back;
    doc_.AttachElementsToView(this);
    // Taken last, so whatever the steps above did to the elements doesn't count as a change.
    loadedElements_ = elementBytes();
}

std::string CSheme::elementBytes() const {
    const std::string bytes = writeSchemeBinary(doc_);
    // Cuts off the leading screen block, so differences in the screen settings alone never cause a
    // save.
    return bytes.size() > SchemeScreenBlock::kSize ? bytes.substr(SchemeScreenBlock::kSize) : std::string();
}

bool CSheme::keptStateDiffers() const {
    // Compares contents, not a flag, so changes that cancel each other out need no write.
    return elementBytes() != loadedElements_;
}

bool CSheme::SaveScheme() {
    // The comparison comes last because it serialises the whole document.
    if (!loadedWhole_ || !editable_ || writePath_.empty() || !keptStateDiffers())
        return false;
    std::error_code error;
    std::filesystem::create_directories(writePath_.parent_path(), error);
    // The error is tested, not the return value, which is also false when the folder already
    // exists.
    if (error)
        return false;
    if (!writeSchemeFile(writePath_, doc_).ok)
        return false;
    // Makes the saved state the new reference, so the destructor doesn't write the same elements
    // again.
    loadedElements_ = elementBytes();
    return true;
}

// The order of kinds decides between duplicates, then the lower index. Without a match, kind and
// index keep their old values.
CTempl* CSheme::findByUser(std::initializer_list<int> kinds, int n, const std::string& s, int* kind,
                           int* index) {
    for (int k : kinds) {
        const int count = doc_.ElementCount(k);
        for (int i = 0; i < count; ++i) {
            CTempl* element = doc_.GetElement(k, i);
            if (element && matches(*element, n, s)) {
                if (kind)
                    *kind = k;
                if (index)
                    *index = i;
                return element;
            }
        }
    }
    return nullptr;
}

void CSheme::SelectElement(int n, const std::string& s) {
    // Runs before the search, so a number that isn't found still clears the selection.
    doc_.DeselectAll();
    if (CTempl* element = findByUser(kSelectOrder, n, s))
        element->SetSelected(1);
    update();
}

void CSheme::SetElementState(int on, int n, const std::string& s) {
    // The cast gives null both for no match and for an element of another class.
    auto* device = dynamic_cast<CDescreetDevice*>(findByUser({5, 6, 8, 12}, n, s));
    // The device can only be toggled, so one already in the asked state must be left alone or it
    // would flip.
    if (!device || device->switchOn() == (on != 0))
        return;
    device->ToggleSwitch();
    // Brings the group's switches to the same state. The host isn't told, as the command isn't a
    // pick.
    doc_.SetGroupSwitches(device->GetGroupData().first, device->switchOn() ? 1 : 0);
    update();
}

void CSheme::SetInstrumentValue(int v, int n, const std::string& s) {
    CTempl* element = findByUser({7}, n, s);
    if (!element)
        return;
    // Only the low eight bits are kept: 256 acts as 0.
    element->SetShowValue(static_cast<std::uint8_t>(v));
    RebuildScene();
}

// Narrower than SetElementState: it looks at kind 5 alone, leaves the group as it is and asks for
// no redraw itself.
void CSheme::SetDeviceValue(int v, int n, const std::string& s) {
    auto* valve = dynamic_cast<CDescreetDevice*>(findByUser({5}, n, s));
    if (!valve || valve->switchOn() == (v != 0))
        return;
    valve->ToggleSwitch();
}

void CSheme::ApplyToGroup(int group, int on) {
    struct Target {
        int n;
        std::string s;
    };
    // Numbers and strings are copied first and the changes made afterwards, so no switching
    // happens during the walk. SetElementState searches anew in kinds 5, 6, 8 and 12 and passes
    // over devices already in the asked state.
    std::vector<Target> targets;
    for (int kind : {1, 5, 6, 7, 10, 12}) {
        const int count = doc_.ElementCount(kind);
        for (int i = 0; i < count; ++i)
            if (const CTempl* element = doc_.GetElement(kind, i);
                element && element->GetGroupData().first == group) {
                const CommonData common = element->GetCommonData();
                targets.push_back({common.userNumber, common.userString});
            }
    }
    for (const Target& t : targets)
        SetElementState(on, t.n, t.s);
}

void CSheme::SetElementText(int v, int n, const std::string& s, const std::string& text) {
    for (int kind : kAllKinds) {
        const int count = doc_.ElementCount(kind);
        for (int i = 0; i < count; ++i) {
            CTempl* element = doc_.GetElement(kind, i);
            // Elements without an instrument are passed over even when they match, so a later one
            // with the same number can still be found.
            if (!element || !element->HasInstrument() || !matches(*element, n, s))
                continue;
            element->SetShowValue(static_cast<std::uint8_t>(v));
            ElementExportRecord record;
            // The text is changed through a record: saving first fills in the other fields, so
            // loading it back alters only the text.
            element->SaveRecord(record);
            record.writeText(ElementExportRecord::Text, ElementExportRecord::kTextSize,
                             limitCp1251(text, 256));
            element->LoadRecord(record);
            RebuildScene();
            return;
        }
    }
}

void CSheme::RebuildScene() {
    // Set before the context is tried, so the list's number is known even when compiling has to
    // wait.
    sceneList_ = kSceneList;
    if (!makeContextCurrent())
        return;
    glDeleteLists(kSceneList, 1);
    glNewList(kSceneList, GL_COMPILE);
    glNormal3d(0, 0, 1);
    // Keeps the background's colour and dark ambient light from reaching the elements drawn after
    // the pop.
    glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT);
    const GLfloat dark[4] = {0, 0, 0, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, dark);
    glColor3ub(screen_.back2.r, screen_.back2.g, screen_.back2.b);
    const double w2 = screen_.worldWidth2, h2 = screen_.worldHeight2;
    // With w2 = 160 and no pan, a wrWidth of 320 puts right at 160 and the first quad has no
    // width; a wrWidth of 200 puts it at 40, and the quad spans x 40 to 160.
    const double right = (pan_.x - w2) + screen_.wrWidth, low = (h2 - pan_.y) - screen_.wrHeight;
    glBegin(GL_QUADS);
    glVertex3d(w2 + pan_.x, low, -0.1);
    glVertex3d(right, low, -0.1);
    glVertex3d(right, h2 - pan_.y, -0.1);
    glVertex3d(w2 + pan_.x, h2 - pan_.y, -0.1);
    glVertex3d(-w2, low, -0.1);
    glVertex3d(right, low, -0.1);
    glVertex3d(right, -h2, -0.1);
    glVertex3d(-w2, -h2, -0.1);
    glEnd();
    glPopAttrib();
    glColor3ub(screen_.fore.r, screen_.fore.g, screen_.fore.b);
    GlSink sink;
    // The sink's calls are recorded in the open list, so later changes to an element stay out of
    // it until the next rebuild.
    doc_.forEachElement([&sink](int, CTempl& element) { element.Draw(sink, false); });
    glEndList();
    update();
}

bool CSheme::ReportPick(int flags) {
    const CTempl* element = doc_.GetElement(picked_[0], picked_[1]);
    if (!element || !host_)
        return false;
    const CommonData common = element->GetCommonData();
    // User number 0 marks an element the host isn't told about.
    if (common.userNumber == 0)
        return false;
    PickRecord pick;
    pick.group = element->GetGroupData().first;
    pick.flags = flags;
    pick.kind = picked_[0];
    pick.index = picked_[1];
    pick.typeText = common.typeString;
    pick.userNumber = common.userNumber;
    pick.userString = common.userString;
    // The record lives only for this call; a host that needs it later must copy it.
    host_->OnSchemeElementPicked(pick);
    return false;
}

bool CSheme::HitTestAt(bool clear) {
    if (clear)
        doc_.DeselectAll();
    // A hit on the body is not a hit on a switch, so the hovered switch is forgotten.
    hoveredKind_ = 0;
    for (int kind : kAllKinds) {
        const int count = doc_.ElementCount(kind);
        for (int i = 0; i < count; ++i) {
            CTempl* element = doc_.GetElement(kind, i);
            if (!element || element->GetCommonData().userNumber == 0 || !element->HitTest(mouseWorld_))
                continue;
            // Written on a hit only: after a miss picked_ still names the previous element, so
            // callers must test the result.
            picked_ = {kind, i, 0, 0};
            element->SetSelected(1);
            setCursorResource(75);
            return true;
        }
    }
    setCursorResource(0);
    return false;
}

// Tests the switch areas alone and leaves the selection as it was. A miss doesn't reset
// hoveredKind_; pickMove gets that from the HitTestAt that follows.
bool CSheme::HoverSwitch() {
    for (int kind : {5, 6, 8, 12}) {
        const int count = doc_.ElementCount(kind);
        for (int i = 0; i < count; ++i) {
            CTempl* element = doc_.GetElement(kind, i);
            if (!element || element->GetCommonData().userNumber == 0 || !element->HitTestSwitch(mouseWorld_))
                continue;
            picked_ = {kind, i, 0, 0};
            hoveredKind_ = kind;
            setCursorResource(75);
            return true;
        }
    }
    setCursorResource(0);
    return false;
}

void CSheme::ToggleSwitchAt() {
    CTempl* element = doc_.GetElement(picked_[0], picked_[1]);
    if (!element)
        return;
    // The group follows before the host hears of it, so the host finds the document already
    // changed. Switching on passes 1 to the group and reports flag 4.
    const bool on = element->ToggleSwitch();
    doc_.SetGroupSwitches(element->GetGroupData().first, on ? 1 : 0);
    // The host learns of the switch: a valve of the consumer's own group opens or closes it.
    ReportPick(on ? PickRecord::SwitchedOn : PickRecord::SwitchedOff);
}

void CSheme::ClickElement(int flags) {
    CTempl* element = doc_.GetElement(picked_[0], picked_[1]);
    if (!element)
        return;
    if (element->HasInstrument()) {
        // A click that makes the value show reports 1 | 16 = 17.
        if (element->ToggleShowValue() != 0)
            flags |= PickRecord::InstrumentShown;
    }
    if (ReportPick(flags))
        RebuildScene();
}

void CSheme::pickMove() {
    // Switches go first; the body test, which also moves the selection, runs only when no switch
    // is under the pointer.
    if (!HoverSwitch())
        HitTestAt(true);
    update();
}

void CSheme::pickPress() {
    StopTimer();
    // A press taken by a label ends here, and the timer isn't started again in this method.
    if (!PickLabel(false)) {
        if (HoverSwitch()) {
            ToggleSwitchAt();
            // The compiled list still shows the old switch position.
            RebuildScene();
        } else if (HitTestAt(true)) {
            ClickElement(PickRecord::Click);
            RebuildScene();
        }
        StartTimer();
    }
    update();
}

void CSheme::pickDoubleClick() {
    if (HitTestAt(true))
        ReportPick(PickRecord::DoubleClick);
}

} // namespace pelta::substation
