/*
 * Builds the global settings page. Six rows write vars.xml global variables, and a drop-down
 * chooses the ring-back country. The constructor adds no items to the drop-down.
 */
#include "ui/fmeGlobals.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

TframeGlobals::TframeGlobals(QWidget* parent) : TframeGlobalsBase(parent)
{
    edtDefaultAreaCode = AddEdit("edtDefaultAreaCode", tr("Default Area Code"), VariableHint("default_areacode"));
    edtOutboundCallerId = AddEdit("edtOutboundCallerId", tr("Outbound Caller Id"), VariableHint("outbound_caller_id"));
    chkZRTPSecureMedia = AddCheck("chkZRTPSecureMedia", tr("ZRTP Secure Media"), VariableHint("zrtp_secure_media"));
    // This hint and the default-password hint each append a sentence to the variable hint. The
    // leading newline puts that sentence on its own line in the tooltip.
    edtDefaultCountry =
        AddEdit("edtDefaultCountry", tr("Default Country"),
                VariableHint("default_country") +
                    tr("\nThe default dialplan context rings local extensions with this country's tone."));
    edtOutboundCallerName =
        AddEdit("edtOutboundCallerName", tr("Outbound Caller Name"), VariableHint("outbound_caller_name"));
    edtDefaultPassword = AddEdit("edtDefaultPassword", tr("Default Password"),
                                 VariableHint("default_password") +
                                     tr("\nEvery phone whose password is $${default_password} registers with it."));
    // Unlike the other rows, this choice is not a vars.xml variable. Per its hint, it is kept in
    // globals.glo and reaches an entry's file only when that entry is saved again.
    cboCountryRingtone = AddDropDown("cboCountryRingtone", tr("Country ringtone"),
                                     tr("The ring-back tone callers hear while a dialplan entry rings an extension: "
                                        "${<code>-ring} of vars.xml.\nKept in globals.glo of the working directory; it "
                                        "reaches an entry's file when the entry is next saved."));
}
