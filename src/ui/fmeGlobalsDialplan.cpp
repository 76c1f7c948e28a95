/*
 * Builds the dialplan page of eight line edits. Six of them take a feature code whose hint
 * featureCodeHint builds from the extension name. The call timeout and the local extension pattern
 * have hints of their own. All refer to the default dialplan context.
 */
#include "ui/fmeGlobalsDialplan.h"

#include <QLineEdit>

namespace {
QString featureCodeHint(const char* extension)
{
    // Example: "echo" gives "Feature code of the echo extension in the default dialplan context
    // (dialplan/<domain>.xml)." The <domain> part stays literal text.
    return TframeGlobalsDialplan::tr("Feature code of the %1 extension in the default dialplan context "
                                     "(dialplan/<domain>.xml).")
        .arg(QString::fromLatin1(extension));
}
} // namespace

TframeGlobalsDialplan::TframeGlobalsDialplan(QWidget* parent) : TframeGlobalsBase(parent)
{
    edtDPCallReturn = AddEdit("edtDPCallReturn", tr("Call return"), featureCodeHint("call_return"));
    // A line edit, not a spin, so the whole-number rule stated in the hint is not enforced by the
    // control.
    edtDPCallTimeout = AddEdit("edtDPCallTimeout", tr("Call timeout"),
                               tr("call_timeout of the Local_Extension extension in the default dialplan context: the "
                                  "seconds a local extension rings. A whole number."));
    edtDPEcho = AddEdit("edtDPEcho", tr("Echo"), featureCodeHint("echo"));
    // The control holds only the pattern written after the backslash, as the hint's d{2,7} example
    // shows.
    edtDPLocalExtension = AddEdit("edtDPLocalExtension", tr("Local Extension"),
                                  tr("The numbers of the local extensions (Local_Extension in the default dialplan "
                                     "context), a pattern written after a backslash: d{2,7} matches 2 to 7 digits."));
    edtDPRedial = AddEdit("edtDPRedial", tr("Redial"), featureCodeHint("redial"));
    edtDPSendToVoicemail = AddEdit("edtDPSendToVoicemail", tr("Send to voicemail"), featureCodeHint("send_to_voicemail"));
    edtDPVoicemailMain1 = AddEdit("edtDPVoicemailMain1", tr("Voicemail main 1"), featureCodeHint("vmain1"));
    edtDPVoicemailMain2 = AddEdit("edtDPVoicemailMain2", tr("Voicemail main 2"), featureCodeHint("vmain2"));
}
