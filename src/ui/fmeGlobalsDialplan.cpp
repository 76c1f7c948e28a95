#include "ui/fmeGlobalsDialplan.h"

#include <QLineEdit>

TframeGlobalsDialplan::TframeGlobalsDialplan(QWidget* parent) : TframeGlobalsBase(parent)
{
    edtDPCallReturn = AddEdit("edtDPCallReturn", tr("Call return"), tr("Feature code of the call_return extension in the default dialplan context (dialplan/<domain>.xml)."));
    edtDPCallTimeout = AddEdit("edtDPCallTimeout", tr("Call timeout"), tr("call_timeout of the Local_Extension extension in the default dialplan context: the seconds a local extension rings. A whole number."));
    edtDPEcho = AddEdit("edtDPEcho", tr("Echo"), tr("Feature code of the echo extension in the default dialplan context (dialplan/<domain>.xml)."));
    edtDPLocalExtension = AddEdit("edtDPLocalExtension", tr("Local Extension"), tr("The numbers of the local extensions (Local_Extension in the default dialplan context), a pattern written after a backslash: d{2,7} matches 2 to 7 digits."));
    edtDPRedial = AddEdit("edtDPRedial", tr("Redial"), tr("Feature code of the redial extension in the default dialplan context (dialplan/<domain>.xml)."));
    edtDPSendToVoicemail = AddEdit("edtDPSendToVoicemail", tr("Send to voicemail"), tr("Feature code of the send_to_voicemail extension in the default dialplan context (dialplan/<domain>.xml)."));
    edtDPVoicemailMain1 = AddEdit("edtDPVoicemailMain1", tr("Voicemail main 1"), tr("Feature code of the vmain1 extension in the default dialplan context (dialplan/<domain>.xml)."));
    edtDPVoicemailMain2 = AddEdit("edtDPVoicemailMain2", tr("Voicemail main 2"), tr("Feature code of the vmain2 extension in the default dialplan context (dialplan/<domain>.xml)."));
}
