/*
 * Builds the presence page of the internal profile: a Manage Presence check box and two line
 * edits, all fixed in internal.xml.
 */
#include "ui/fmeGolobalsSIPInternalPresence.h"

#include <QCheckBox>
#include <QLineEdit>

TframeGlobalsSIPIntPresence::TframeGlobalsSIPIntPresence(QWidget* parent) : TframeGlobalsBase(parent)
{
    chkSIPIntManagePresence =
        AddCheck("chkSIPIntManagePresence", tr("Manage Presence"), InternalHint("manage-presence"));
    edtSIPIntPresenceHosts = AddEdit("edtSIPIntPresenceHosts", tr("Presence Hosts"), InternalHint("presence-hosts"));
    edtSIPIntPresencePrivacy =
        AddEdit("edtSIPIntPresencePrivacy", tr("Presence Privacy"), InternalHint("presence-privacy"));
}
