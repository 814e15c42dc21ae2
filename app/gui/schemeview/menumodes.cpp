// The menu mode asked by a command: the user's rights and the file's right
// decide on a read-only scheme, which may move to a copy first.

#include <QFileInfo>

#include "app/gui/schemeview/peltaview.h"
#include "app/gui/schemeview/schemedocument.h"
#include "app/shell/userrights.h"
#include "model/peltadoc.h"
#include "platform/prompt/prompter.h"

namespace pelta::app {

bool CPeltaView::MoveSchemeToCopy() {
    // The reload of a run, on the copy: the inner scheme is found again by its key.
    const std::optional<model::NodeKey> inner = dropGraphPointers();
    const bool moved = document_->moveToCopy();
    showInnerSchemeAgain(inner);
    SetFrameTitle(QFileInfo(documentPath()).fileName() + titleSuffix_);
    Redraw(true);
    return moved;
}

MenuModeStep CPeltaView::NextMenuModeStep(int mode) const {
    const UserSession* session = environment_.session;
    const bool administrator = session && session->isAdministrator();
    const bool modeGroup = session && session->hasModeGroupRight();
    const int fileRight = document_->document().fileRight();
    return menuModeStep(mode, IsSchemeReadOnly(), fileRight, administrator, modeGroup);
}

bool CPeltaView::ChangeMenuMode(int mode) {
    switch (NextMenuModeStep(mode)) {
    case MenuModeStep::Refuse:
        tell(kNoFileRightText);
        return false;
    case MenuModeStep::AskCopy:
        if (prompter().messageBox(kReadOnlyCopyQuestion, "", prompt::Buttons::YesNo, prompt::Icon::Question,
                                  prompt::Answer::No) != prompt::Answer::Yes)
            return false;
        if (!MoveSchemeToCopy())
            return false;
        break;
    case MenuModeStep::Switch:
        break;
    }
    SetMenuMode(mode);
    return true;
}

} // namespace pelta::app
