/*
 * Builds the ACL page of the internal profile: three line edits, each naming an ACL parameter of
 * internal.xml, none following a variable.
 */
#include "ui/fmeGlobalsSIPInternalACL.h"

#include <QLineEdit>

TframeGlobalsSIPIntACL::TframeGlobalsSIPIntACL(QWidget* parent) : TframeGlobalsBase(parent)
{
    edtSIPIntApplyNATACL = AddEdit("edtSIPIntApplyNATACL", tr("Apply NAT ACL"), InternalHint("apply-nat-acl"));
    edtSIPIntApplyInboundACL =
        AddEdit("edtSIPIntApplyInboundACL", tr("Apply Inbound ACL"), InternalHint("apply-inbound-acl"));
    edtSIPIntLocalNetworkACL =
        AddEdit("edtSIPIntLocalNetworkACL", tr("Local Network ACL"), InternalHint("local-network-acl"));
}
