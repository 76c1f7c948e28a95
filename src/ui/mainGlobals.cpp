// The global settings pages: what each control shows of the model, how it is
// stored back, and the unsaved edits the pages may hold between a selection
// and a Save.
#include "ui/main.h"

#include "core/DBInterface.h"
#include "engine/DialplanDomainXML.h"
#include "engine/SIPExternalXML.h"
#include "engine/SIPInternalXML.h"
#include "engine/kxVarsXML.h"
#include "store/KesFSGlobalsCB.h"
#include "store/Store.h"
#include "ui/fmeGlobalSIPExternalGeneral.h"
#include "ui/fmeGlobalSIPInternal.h"
#include "ui/fmeGlobals.h"
#include "ui/fmeGlobalsDialplan.h"
#include "ui/fmeGlobalsSIPExternalCodecs.h"
#include "ui/fmeGlobalsSIPExternalTLS.h"
#include "ui/fmeGlobalsSIPInternalACL.h"
#include "ui/fmeGlobalsSIPInternalCodecs.h"
#include "ui/fmeGlobalsSIPInternalSettings.h"
#include "ui/fmeGlobalsSIPInternalTLS.h"
#include "ui/fmeGolobalsSIPInternalPresence.h"
#include "ui/kxMessages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <functional>
#include <vector>

namespace {

// The value a control showed when it was last filled from the model.
const char* const ShownProperty = "kxShownValue";

// The globals page that CurrentKind shows (-1 for none), and the tree node of a page.
int globalsPageOfKind(int kind)
{
    if (kind == 6) return pgiGlobals;
    if (kind == 7) return pgiGlobalsDialplan;
    if (kind >= 9 && kind <= 17) return pgiGlobalsSIPExtGen + (kind - 9);
    return -1;
}
int globalsNodeOfPage(int page)
{
    if (page == pgiGlobals) return tsGlobals;
    return tsGlobals + 1 + (page - pgiGlobalsDialplan);
}

// Text as it is stored: every character below code 33 removed from both ends.
QString trimBlanks(const QString& text)
{
    qsizetype first = 0, last = text.size();
    while (first < last && text[first].unicode() < 33) ++first;
    while (last > first && text[last - 1].unicode() < 33) --last;
    return text.mid(first, last - first);
}

QVariant controlValue(const QWidget* w)
{
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (auto* c = qobject_cast<const QCheckBox*>(w)) return c->isChecked();
    if (auto* s = qobject_cast<const QSpinBox*>(w)) return s->value();
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
    return {};
}

void setControlValue(QWidget* w, const QVariant& value)
{
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(value.toString());
        e->setCursorPosition(0);
    } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
        c->setChecked(value.toBool());
    } else if (auto* s = qobject_cast<QSpinBox*>(w)) {
        s->setValue(value.toInt());
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // The first item with exactly that text; the last one when none has it.
        const int i = c->findText(value.toString(), Qt::MatchExactly | Qt::MatchCaseSensitive);
        c->setCurrentIndex(i >= 0 ? i : c->count() - 1);
    }
}

bool isEdited(const QWidget* w)
{
    const QVariant shown = w->property(ShownProperty);
    return shown.isValid() && shown != controlValue(w);
}

// One control of a globals page: the value it shows for the model as it is
// now, why its value cannot be stored (empty when it can), and the store.
struct TGlobalsControl {
    QWidget* Control;
    int Page;
    std::function<QVariant()> Show;
    std::function<QString()> Check;
    std::function<void()> Store;
};

// Builds the controls of the pages in the order they are filled and stored.
class TGlobalsBinder {
public:
    std::vector<TGlobalsControl> Controls;
    int Page = pgiGlobals;

    // Shows the field; stores the text trimmed.
    void Text(QLineEdit* e, QString& field)
    {
        Controls.push_back({e, Page, [&field] { return QVariant(field); }, {},
                            [e, &field] { field = trimBlanks(e->text()); }});
    }

    // A profile setting whose value may be a reference to a global variable:
    // while the profile holds the reference, the control shows the
    // variable's value; a stored text equal to that value brings the
    // reference back, any other text becomes the profile's own value.
    void Reference(QLineEdit* e, QString& field, const char* reference, std::function<QString()> global)
    {
        const QString ref = QString::fromLatin1(reference);
        Controls.push_back({e, Page, [&field, ref, global] { return QVariant(field == ref ? global() : field); }, {},
                            [e, &field, ref, global] {
                                const QString t = trimBlanks(e->text());
                                field = t == global() ? ref : t;
                            }});
    }

    void Check(QCheckBox* c, bool& field)
    {
        Controls.push_back({c, Page, [&field] { return QVariant(field); }, {}, [c, &field] { field = c->isChecked(); }});
    }

    // A number the spin edit cannot show (outside its range) is kept as it is
    // unless the administrator changes the value.
    void Spin(QSpinBox* s, int& field)
    {
        Controls.push_back({s, Page, [&field] { return QVariant(field); }, {}, [s, &field] {
                                if (isEdited(s) || (field >= s->minimum() && field <= s->maximum()))
                                    field = s->value();
                            }});
    }

    // A whole number typed as text.
    void Integer(QLineEdit* e, int& field)
    {
        auto parse = [e](bool* ok) { return trimBlanks(e->text()).toInt(ok, 10); };
        Controls.push_back({e, Page, [&field] { return QVariant(QString::number(field)); },
                            [e, parse] {
                                bool ok = false;
                                parse(&ok);
                                return ok ? QString()
                                          : QStringLiteral("\"%1\" is an invalid integer").arg(trimBlanks(e->text()));
                            },
                            [&field, parse] {
                                bool ok = false;
                                const int v = parse(&ok);
                                if (ok) field = v;
                            }});
    }
};

} // namespace

QStringList TfrmMain::RingbackCountries()
{
    return {"be", "ca", "cn", "cy", "cz", "de", "dk", "dz", "eg", "es", "fi", "fr", "hk", "hu",
            "il", "in", "jp", "ko", "pk", "pl", "ro", "rs", "ru", "sa", "tr", "uk", "us"};
}

// The controls of every page with their fields, in the order the pages are
// filled and stored: Globals, Dialplan, the internal profile's pages
// (General, ACL, Presence, Codecs, TLS, Settings), then the external ones.
static std::vector<TGlobalsControl> globalsControls(const TfrmMain& w)
{
    TDBInterface& db = *w.DBInterface;
    TKesFSVarsXML& vars = *db.VarsXML;
    TSIPInternalXML& in = *db.SIPInternal;
    TSIPExternalXML& ex = *db.SIPExternal;
    TDialplanDomainXML& dp = *db.DialplanDomainXML;
    auto var = [&vars](QString TKesFSVarsXML::*field) { return [&vars, field] { return vars.*field; }; };
    auto flag = [&vars](bool TKesFSVarsXML::*field) { return [&vars, field] { return BoolToText(vars.*field); }; };

    TGlobalsBinder b;
    b.Page = pgiGlobals;
    const TframeGlobals& g = *w.frameGlobals1;
    b.Text(g.edtDefaultAreaCode, vars.DefaultAreaCode);
    b.Text(g.edtDefaultCountry, vars.DefaultCountry);
    b.Text(g.edtDefaultPassword, vars.DefaultPassword);
    b.Text(g.edtOutboundCallerId, vars.OutboundCallerID);
    b.Text(g.edtOutboundCallerName, vars.OutboundCallerName);
    b.Check(g.chkZRTPSecureMedia, vars.ZRTPSecureMedia);
    // The country is kept where the store writes it and the dialplan entries
    // read it: globals.glo of the working directory in use. The store writes
    // it before anything else is stored (StoreGlobalsPages).
    TKesFSGlobalsCB& fs = *w.FSGlobals;
    const QString globalsFile = db.EngineGlobalsFile();
    b.Controls.push_back({g.cboCountryRingtone, pgiGlobals, [&fs, globalsFile] {
                              fs.LoadFromFile(globalsFile);
                              return QVariant(fs.RingbackCountry);
                          },
                          {}, [] {}});

    b.Page = pgiGlobalsDialplan;
    const TframeGlobalsDialplan& d = *w.frameGlobalsDialplan1;
    b.Text(d.edtDPCallReturn, dp.CallReturn);
    b.Integer(d.edtDPCallTimeout, dp.CallTimeout);
    b.Text(d.edtDPEcho, dp.Echo);
    b.Text(d.edtDPLocalExtension, dp.LocalExtension);
    b.Text(d.edtDPRedial, dp.Redial);
    b.Text(d.edtDPSendToVoicemail, dp.SendToVoicemail);
    b.Text(d.edtDPVoicemailMain1, dp.VMain1);
    b.Text(d.edtDPVoicemailMain2, dp.VMain2);

    b.Page = pgiGlobalsSIPIntGen;
    const TframeGlobalsSIPInt& ig = *w.frameGlobalsSIPInt1;
    b.Text(ig.edtSIPIntContext, in.Context);
    b.Check(ig.chkSIPIntLogAuthFailures, in.LogAuthFailures);
    b.Spin(ig.seSIPIntrfc2833pt, in.rfc2833pt);
    b.Text(ig.edtSIPIntRecordPath, in.RecordPath);
    b.Reference(ig.edtSIPIntSIPPort, in.SIPPort, "$${internal_sip_port}", var(&TKesFSVarsXML::InternalSIPPort));
    b.Text(ig.edtSIPIntRecordTemplate, in.RecordTemplate);
    b.Spin(ig.seSIPIntDTMFDuration, in.DTMFDuration);
    b.Text(ig.edtSIPIntRTPTimerName, in.RTPTimerName);
    b.Text(ig.edtSIPIntRTPIP, in.RTPIP);
    b.Text(ig.edtSIPIntSIPIP, in.SIPIP);
    b.Reference(ig.edtSIPIntHoldMusic, in.HoldMusic, "$${hold_music}", var(&TKesFSVarsXML::HoldMusic));

    b.Page = pgiGlobalsSIPIntACL;
    const TframeGlobalsSIPIntACL& ia = *w.frameGlobalsSIPIntACL1;
    b.Text(ia.edtSIPIntApplyNATACL, in.ApplyNatAcl);
    b.Text(ia.edtSIPIntApplyInboundACL, in.ApplyInboundAcl);
    b.Text(ia.edtSIPIntLocalNetworkACL, in.LocalNetworkAcl);

    b.Page = pgiGlobalsSIPIntPresence;
    const TframeGlobalsSIPIntPresence& ip = *w.frameGlobalsSIPIntPresence1;
    b.Check(ip.chkSIPIntManagePresence, in.ManagePresence);
    b.Text(ip.edtSIPIntPresenceHosts, in.PresenceHosts);
    b.Text(ip.edtSIPIntPresencePrivacy, in.PresencePrivacy);

    b.Page = pgiGlobalsSIPIntCodecs;
    const TframeGlobalsSIPIntCodecs& ic = *w.frameGlobalsSIPIntCodecs1;
    b.Reference(ic.edtSIPIntInboundCodecPrefs, in.InboundCodecPrefs, "$${global_codec_prefs}",
                var(&TKesFSVarsXML::GlobalCodecPrefs));
    b.Reference(ic.edtSIPIntOutboundCodecPrefs, in.OutboundCodecPrefs, "$${global_codec_prefs}",
                var(&TKesFSVarsXML::GlobalCodecPrefs));
    b.Text(ic.edtSIPIntInboundCodecNegotiation, in.InboundCodecNegotiation);

    b.Page = pgiGlobalsSIPIntTLS;
    const TframeGlobalsSIPIntTLS& it = *w.frameGlobalsSIPIntTLS1;
    b.Reference(it.edtSIPIntTLS, in.TLS, "$${internal_ssl_enable}", flag(&TKesFSVarsXML::InternalSSLEnable));
    b.Text(it.edtSIPIntTLSVerifyInSubjects, in.TLSVerifyInSubjects);
    b.Reference(it.edtSIPIntTLSVersion, in.TLSVersion, "$${sip_tls_version}", var(&TKesFSVarsXML::SIPTLSVersion));
    b.Check(it.chkSIPIntTLSOnly, in.TLSOnly);
    b.Text(it.edtSIPIntTLSBindParams, in.TLSBindParams);
    b.Reference(it.edtSIPIntTLSCiphers, in.TLSCiphers, "$${sip_tls_ciphers}", var(&TKesFSVarsXML::SIPTLSCiphers));
    b.Reference(it.edtSIPIntTLSSIPPort, in.TLSSIPPort, "$${internal_tls_port}", var(&TKesFSVarsXML::InternalTLSPort));
    b.Reference(it.edtSIPIntTLSCertDir, in.TLSCertDir, "$${internal_ssl_dir}", var(&TKesFSVarsXML::InternalSSLDir));
    b.Text(it.edtSIPIntTLSPassPhrase, in.TLSPassphrase);
    b.Check(it.chkSIPIntTLSVerifyDate, in.TLSVerifyDate);
    b.Text(it.edtSIPIntTLSVerifyPolicy, in.TLSVerifyPolicy);
    b.Spin(it.seSIPIntTLSVerifyDepth, in.TLSVerifyDepth);

    b.Page = pgiGlobalsSIPIntSettings;
    const TframeGlobalsSIPIntSettings& is = *w.frameGlobalsSIPIntSettings1;
    b.Check(is.chkSIPIntInboundLateNegotiation, in.InboundLateNegotiation);
    b.Spin(is.seSIPIntRTPTimeoutSec, in.RTPTimeoutSec);
    b.Spin(is.seSIPIntRTPHoldTimeoutSec, in.RTPHoldTimeoutSec);
    b.Check(is.chkSIPIntInboundZRTPPassthru, in.InboundZRTPPassthru);
    b.Spin(is.seSIPIntNonceTTL, in.NonceTTL);
    b.Reference(is.edtSIPIntAuthCalls, in.AuthCalls, "$${internal_auth_calls}", flag(&TKesFSVarsXML::InternalAuthCalls));
    b.Reference(is.edtSIPIntForceRegisterDomain, in.ForceRegisterDomain, "$${domain}", var(&TKesFSVarsXML::Domain));
    b.Reference(is.edtSIPIntForceSubscriptionDomain, in.ForceSubscriptionDomain, "$${domain}",
                var(&TKesFSVarsXML::Domain));
    b.Check(is.chkSIPIntInboundRegForceMatchingUsername, in.InboundRegForceMatchingUsername);
    b.Check(is.chkSIPIntAuthAllPackets, in.AuthAllPackets);
    b.Reference(is.edtSIPIntForceRegisterDBDomain, in.ForceRegisterDbDomain, "$${domain}", var(&TKesFSVarsXML::Domain));
    b.Text(is.edtSIPIntChallengeRealm, in.ChallengeRealm);
    b.Text(is.edtSIPIntExtRTPIP, in.ExtRTPIP);
    b.Text(is.edtSIPIntExtSIPIP1, in.ExtSIPIP);

    b.Page = pgiGlobalsSIPExtGen;
    const TframeGlobalsSIPExtGen& eg = *w.frameGlobalsSIPExtGen1;
    b.Text(eg.edtSIPExtSIPTrace, ex.SIPTrace);
    b.Text(eg.edtSIPExtSIPCapture, ex.SIPCapture);
    b.Text(eg.edtSIPExtContext, ex.Context);
    b.Spin(eg.seSIPExtrfc2833pt, ex.rfc2833pt);
    b.Reference(eg.edtSIPExtSIPPort, ex.SIPPort, "$${external_sip_port}", var(&TKesFSVarsXML::ExternalSIPPort));
    b.Spin(eg.seSIPExtDTMFDuration, ex.DTMFDuration);
    b.Text(eg.edtSIPExtExtRTPIP, ex.ExtRTPIP);
    b.Text(eg.edtSIPExtExtSIPIP, ex.ExtSIPIP);
    b.Text(eg.edtSIPExtRTPIP, ex.RTPIP);
    b.Text(eg.edtSIPExtSIPIP, ex.SIPIP);
    b.Reference(eg.edtSIPExtHoldMusic, ex.HoldMusic, "$${hold_music}", var(&TKesFSVarsXML::HoldMusic));
    b.Text(eg.edtSIPExtRTPTimerName, ex.RTPTimerName);
    b.Spin(eg.seSIPExtRTPTimeoutSec, ex.RTPTimeoutSec);
    b.Spin(eg.seSIPExtRTPHoldTimeoutSec, ex.RTPHoldTimeoutSec);
    b.Check(eg.chkSIPExtInboundLateNegotiation, ex.InboundLateNegotiation);
    b.Check(eg.chkSIPExtInboundZRTPPassthru, ex.InboundZRTPPassthru);
    b.Spin(eg.seSIPExtNonceTTL, ex.NonceTTL);
    b.Check(eg.chkSIPExtAuthCalls, ex.AuthCalls);
    b.Check(eg.chkSIPExtManagePresence, ex.ManagePresence);

    b.Page = pgiGlobalsSIPExtCodecs;
    const TframeGlobalsSIPExtCodecs& ec = *w.frameGlobalsSIPExtCodecs1;
    b.Reference(ec.edtSIPExtInboundCodecPrefs, ex.InboundCodecPrefs, "$${global_codec_prefs}",
                var(&TKesFSVarsXML::GlobalCodecPrefs));
    b.Reference(ec.edtSIPExtOutboundCodecPrefs, ex.OutboundCodecPrefs, "$${outbound_codec_prefs}",
                var(&TKesFSVarsXML::OutboundCodecPrefs));
    b.Text(ec.edtSIPExtInboundCodecNegotiation, ex.InboundCodecNegotiation);

    b.Page = pgiGlobalsSIPExtTLS;
    const TframeGlobalsSIPExtTLS& et = *w.frameGlobalsSIPExtTLS1;
    b.Reference(et.edtSIPExtTLS, ex.TLS, "$${external_ssl_enable}", flag(&TKesFSVarsXML::ExternalSSLEnable));
    b.Text(et.edtSIPExtTLSVerifyInSubjects, ex.TLSVerifyInSubjects);
    b.Check(et.chkSIPExtTLSOnly, ex.TLSOnly);
    b.Reference(et.edtSIPExtTLSVersion, ex.TLSVersion, "$${sip_tls_version}", var(&TKesFSVarsXML::SIPTLSVersion));
    b.Text(et.edtSIPExtTLSBindParams, ex.TLSBindParams);
    b.Reference(et.edtSIPExtTLSSIPPort, ex.TLSSIPPort, "$${external_tls_port}", var(&TKesFSVarsXML::ExternalTLSPort));
    b.Reference(et.edtSIPExtTLSCertDir, ex.TLSCertDir, "$${external_ssl_dir}", var(&TKesFSVarsXML::ExternalSSLDir));
    b.Text(et.edtSIPExtTLSPassPhrase, ex.TLSPassphrase);
    b.Check(et.chkSIPExtTLSVerifyDate, ex.TLSVerifyDate);
    b.Text(et.edtSIPExtTLSVerifyPolicy, ex.TLSVerifyPolicy);
    b.Spin(et.seSIPExtTLSVerifyDepth, ex.TLSVerifyDepth);
    return std::move(b.Controls);
}

// ---------------------------------------------------------------------------

// Fills every page from the model. With keepEdits, a control the
// administrator changed since it was filled keeps what was typed; every other
// control follows the model, which may have changed since.
static void fillGlobalsPages(const TfrmMain& w, bool keepEdits)
{
    if (!w.DBInterface) return;
    auto fill = [keepEdits](QWidget* control, const QVariant& value) {
        if (keepEdits && isEdited(control)) return;
        setControlValue(control, value);
        control->setProperty(ShownProperty, controlValue(control));
    };
    QComboBox* countries = w.frameGlobals1->cboCountryRingtone;
    if (countries->count() != TfrmMain::RingbackCountries().size()) {
        countries->clear();
        countries->addItems(TfrmMain::RingbackCountries());
    }
    for (const TGlobalsControl& c : globalsControls(w)) fill(c.Control, c.Show());
}

void TfrmMain::ShowGlobalsPages()
{
    const int page = globalsPageOfKind(CurrentKind);
    if (page >= 0) nbMain->setCurrentIndex(page);
    fillGlobalsPages(*this, true);
}

void TfrmMain::RefillGlobalsPages() { fillGlobalsPages(*this, false); }

bool TfrmMain::GlobalsPagesModified() const
{
    if (!DBInterface) return false;
    for (const TGlobalsControl& c : globalsControls(*this))
        if (isEdited(c.Control)) return true;
    return false;
}

bool TfrmMain::StoreGlobalsPages()
{
    const std::vector<TGlobalsControl> controls = globalsControls(*this);
    // Nothing is stored while any page holds a value that cannot be.
    for (const TGlobalsControl& c : controls) {
        const QString problem = c.Check ? c.Check() : QString();
        if (problem.isEmpty()) continue;
        SelectNodeByKey(globalsNodeOfPage(c.Page));
        KxUi::ShowError(this, problem);
        c.Control->setFocus();
        return false;
    }
    // The file first: when it cannot be written the model is untouched.
    const QString globalsFile = DBInterface->EngineGlobalsFile();
    FSGlobals->LoadFromFile(globalsFile);
    FSGlobals->RingbackCountry = frameGlobals1->cboCountryRingtone->currentText();
    FSGlobals->SaveToFile(globalsFile);
    for (const TGlobalsControl& c : controls) c.Store();
    RefillGlobalsPages();
    return true;
}

bool TfrmMain::ConfirmUnsavedGlobals(const QString& question)
{
    if (!GlobalsPagesModified()) return true;
    return KxUi::Confirm(this, tr("Global settings not saved"),
                         tr("The global settings pages hold changes that have not been saved.") + u'\r' + u'\r'
                             + question);
}
