// The global settings pages on the real main window (working directory in
// "local" mode): their controls, what they show of the model, what a store
// writes back, and the edits they keep until a Save.
#include "KxMainWindow.h"
#include "KxTest.h"

#include "core/DBInterface.h"
#include "engine/DialplanDomainXML.h"
#include "engine/SIPExternalXML.h"
#include "engine/SIPInternalXML.h"
#include "engine/kxVarsXML.h"
#include "store/IniFile.h"
#include "store/KXCB.h"
#include "store/KesFSGlobalsCB.h"
#include "store/Store.h"
#include "ui/fmeGlobals.h"
#include "ui/fmeGlobalsDialplan.h"
#include "ui/fmeGlobalsSIPInternalACL.h"
#include "ui/kxMessages.h"
#include "ui/main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>

namespace {

// The domain written to the control block and passed when the window is started in local mode.
const QString kDomain = QStringLiteral("office");

// A message box as the hook records it: its title and its text.
struct TMessage {
    QString Title;
    QString Text;
};

// Every control of the pages: object name, page, caption, kind ("edit",
// "check", "spin NNN" with its upper limit, "list").
struct TControlRow {
    const char* Name;
    // An index of a page of nbMain (a pgi value).
    int Page;
    const char* Caption;
    // For spins the number after "spin " is the expected maximum; it is read with mid(5), so "spin
    // 1000" gives 1000.
    const char* Kind;
};
// One row per input control of the global pages; framesOnTheirPages counts the inputs on the pages
// after the Globals page and expects this table's size less the seven Globals rows.
const TControlRow kControls[] = {
    {"edtDefaultAreaCode", pgiGlobals, "Default Area Code", "edit"},
    {"edtOutboundCallerId", pgiGlobals, "Outbound Caller Id", "edit"},
    {"chkZRTPSecureMedia", pgiGlobals, "ZRTP Secure Media", "check"},
    {"edtDefaultCountry", pgiGlobals, "Default Country", "edit"},
    {"edtOutboundCallerName", pgiGlobals, "Outbound Caller Name", "edit"},
    {"edtDefaultPassword", pgiGlobals, "Default Password", "edit"},
    {"cboCountryRingtone", pgiGlobals, "Country ringtone", "list"},
    {"edtDPCallReturn", pgiGlobalsDialplan, "Call return", "edit"},
    {"edtDPCallTimeout", pgiGlobalsDialplan, "Call timeout", "edit"},
    {"edtDPEcho", pgiGlobalsDialplan, "Echo", "edit"},
    {"edtDPLocalExtension", pgiGlobalsDialplan, "Local Extension", "edit"},
    {"edtDPRedial", pgiGlobalsDialplan, "Redial", "edit"},
    {"edtDPSendToVoicemail", pgiGlobalsDialplan, "Send to voicemail", "edit"},
    {"edtDPVoicemailMain1", pgiGlobalsDialplan, "Voicemail main 1", "edit"},
    {"edtDPVoicemailMain2", pgiGlobalsDialplan, "Voicemail main 2", "edit"},
    {"edtSIPExtSIPTrace", pgiGlobalsSIPExtGen, "SIP Trace", "edit"},
    {"edtSIPExtSIPCapture", pgiGlobalsSIPExtGen, "SIP Capture", "edit"},
    {"edtSIPExtContext", pgiGlobalsSIPExtGen, "Context", "edit"},
    {"seSIPExtrfc2833pt", pgiGlobalsSIPExtGen, "rfc2833-pt", "spin 1000"},
    {"edtSIPExtSIPPort", pgiGlobalsSIPExtGen, "SIP Port", "edit"},
    {"seSIPExtDTMFDuration", pgiGlobalsSIPExtGen, "DTMF Duration", "spin 10000"},
    {"edtSIPExtExtRTPIP", pgiGlobalsSIPExtGen, "Ext RTP IP", "edit"},
    {"edtSIPExtExtSIPIP", pgiGlobalsSIPExtGen, "Ext SIP IP", "edit"},
    {"edtSIPExtRTPIP", pgiGlobalsSIPExtGen, "RTPIP", "edit"},
    {"edtSIPExtSIPIP", pgiGlobalsSIPExtGen, "SIPIP", "edit"},
    {"edtSIPExtHoldMusic", pgiGlobalsSIPExtGen, "Hold music", "edit"},
    {"edtSIPExtRTPTimerName", pgiGlobalsSIPExtGen, "RTP Timer name", "edit"},
    {"seSIPExtRTPTimeoutSec", pgiGlobalsSIPExtGen, "RTP Timeout Sec", "spin 1000"},
    {"seSIPExtRTPHoldTimeoutSec", pgiGlobalsSIPExtGen, "RTP Hold Timeout Sec", "spin 10000"},
    {"chkSIPExtInboundLateNegotiation", pgiGlobalsSIPExtGen, "Inbound Late Negotiation", "check"},
    {"chkSIPExtInboundZRTPPassthru", pgiGlobalsSIPExtGen, "Inbound ZRTP Passthru", "check"},
    {"seSIPExtNonceTTL", pgiGlobalsSIPExtGen, "Nonce TTL", "spin 1000"},
    {"chkSIPExtAuthCalls", pgiGlobalsSIPExtGen, "Auth Calls", "check"},
    {"chkSIPExtManagePresence", pgiGlobalsSIPExtGen, "Manage Presence", "check"},
    {"edtSIPExtInboundCodecPrefs", pgiGlobalsSIPExtCodecs, "Inbound Codec Prefs", "edit"},
    {"edtSIPExtOutboundCodecPrefs", pgiGlobalsSIPExtCodecs, "Outbound Codec Prefs", "edit"},
    {"edtSIPExtInboundCodecNegotiation", pgiGlobalsSIPExtCodecs, "Inbound Codec Negotiation", "edit"},
    {"edtSIPExtTLS", pgiGlobalsSIPExtTLS, "TLS", "edit"},
    {"edtSIPExtTLSVerifyInSubjects", pgiGlobalsSIPExtTLS, "TLS Verify In Subjects", "edit"},
    {"chkSIPExtTLSOnly", pgiGlobalsSIPExtTLS, "TLS Only", "check"},
    {"edtSIPExtTLSVersion", pgiGlobalsSIPExtTLS, "TLS Version", "edit"},
    {"edtSIPExtTLSBindParams", pgiGlobalsSIPExtTLS, "TLS Bind Params", "edit"},
    {"edtSIPExtTLSSIPPort", pgiGlobalsSIPExtTLS, "TLS SIP Port", "edit"},
    {"edtSIPExtTLSCertDir", pgiGlobalsSIPExtTLS, "TLS Cert Dir", "edit"},
    {"edtSIPExtTLSPassPhrase", pgiGlobalsSIPExtTLS, "TLS Pass Phrase", "edit"},
    {"chkSIPExtTLSVerifyDate", pgiGlobalsSIPExtTLS, "TLS Verify date", "check"},
    {"edtSIPExtTLSVerifyPolicy", pgiGlobalsSIPExtTLS, "TLS Verify Policy", "edit"},
    {"seSIPExtTLSVerifyDepth", pgiGlobalsSIPExtTLS, "TLS Verify Depth", "spin 1000"},
    {"edtSIPIntContext", pgiGlobalsSIPIntGen, "Context", "edit"},
    {"chkSIPIntLogAuthFailures", pgiGlobalsSIPIntGen, "Log Auth Failures", "check"},
    {"seSIPIntrfc2833pt", pgiGlobalsSIPIntGen, "rfc2833-pt", "spin 1000"},
    {"edtSIPIntRecordPath", pgiGlobalsSIPIntGen, "Record path", "edit"},
    {"edtSIPIntSIPPort", pgiGlobalsSIPIntGen, "SIP Port", "edit"},
    {"edtSIPIntRecordTemplate", pgiGlobalsSIPIntGen, "Record template", "edit"},
    {"seSIPIntDTMFDuration", pgiGlobalsSIPIntGen, "DTMF Duration", "spin 10000"},
    {"edtSIPIntRTPTimerName", pgiGlobalsSIPIntGen, "RTP Timer name", "edit"},
    {"edtSIPIntRTPIP", pgiGlobalsSIPIntGen, "RTPIP", "edit"},
    {"edtSIPIntSIPIP", pgiGlobalsSIPIntGen, "SIPIP", "edit"},
    {"edtSIPIntHoldMusic", pgiGlobalsSIPIntGen, "Hold music", "edit"},
    {"edtSIPIntApplyNATACL", pgiGlobalsSIPIntACL, "Apply NAT ACL", "edit"},
    {"edtSIPIntApplyInboundACL", pgiGlobalsSIPIntACL, "Apply Inbound ACL", "edit"},
    {"edtSIPIntLocalNetworkACL", pgiGlobalsSIPIntACL, "Local Network ACL", "edit"},
    {"edtSIPIntInboundCodecPrefs", pgiGlobalsSIPIntCodecs, "Inbound Codec Prefs", "edit"},
    {"edtSIPIntOutboundCodecPrefs", pgiGlobalsSIPIntCodecs, "Outbound Codec Prefs", "edit"},
    {"edtSIPIntInboundCodecNegotiation", pgiGlobalsSIPIntCodecs, "Inbound Codec Negotiation", "edit"},
    {"chkSIPIntManagePresence", pgiGlobalsSIPIntPresence, "Manage Presence", "check"},
    {"edtSIPIntPresenceHosts", pgiGlobalsSIPIntPresence, "Presence Hosts", "edit"},
    {"edtSIPIntPresencePrivacy", pgiGlobalsSIPIntPresence, "Presence Privacy", "edit"},
    {"chkSIPIntInboundLateNegotiation", pgiGlobalsSIPIntSettings, "Inbound Late Negotiation", "check"},
    {"seSIPIntRTPTimeoutSec", pgiGlobalsSIPIntSettings, "RTP Timeout Sec", "spin 1000"},
    {"seSIPIntRTPHoldTimeoutSec", pgiGlobalsSIPIntSettings, "RTP Hold Timeout Sec", "spin 10000"},
    {"chkSIPIntInboundZRTPPassthru", pgiGlobalsSIPIntSettings, "Inbound ZRTP Passthru", "check"},
    {"seSIPIntNonceTTL", pgiGlobalsSIPIntSettings, "Nonce TTL", "spin 1000"},
    {"edtSIPIntAuthCalls", pgiGlobalsSIPIntSettings, "Auth Calls", "edit"},
    {"edtSIPIntForceRegisterDomain", pgiGlobalsSIPIntSettings, "Force Register Domain", "edit"},
    {"edtSIPIntForceSubscriptionDomain", pgiGlobalsSIPIntSettings, "Force Subscription Domain", "edit"},
    {"chkSIPIntInboundRegForceMatchingUsername", pgiGlobalsSIPIntSettings, "Inbound Reg Force Matching Username",
     "check"},
    {"chkSIPIntAuthAllPackets", pgiGlobalsSIPIntSettings, "Auth All Packets", "check"},
    {"edtSIPIntForceRegisterDBDomain", pgiGlobalsSIPIntSettings, "Force Register DB Domain", "edit"},
    {"edtSIPIntChallengeRealm", pgiGlobalsSIPIntSettings, "Challenge Realm", "edit"},
    {"edtSIPIntExtRTPIP", pgiGlobalsSIPIntSettings, "Ext RTP IP", "edit"},
    {"edtSIPIntExtSIPIP1", pgiGlobalsSIPIntSettings, "Ext SIP IP", "edit"},
    {"edtSIPIntTLS", pgiGlobalsSIPIntTLS, "TLS", "edit"},
    {"edtSIPIntTLSVerifyInSubjects", pgiGlobalsSIPIntTLS, "TLS Verify In Subjects", "edit"},
    {"edtSIPIntTLSVersion", pgiGlobalsSIPIntTLS, "TLS Version", "edit"},
    {"chkSIPIntTLSOnly", pgiGlobalsSIPIntTLS, "TLS Only", "check"},
    {"edtSIPIntTLSBindParams", pgiGlobalsSIPIntTLS, "TLS Bind Params", "edit"},
    {"edtSIPIntTLSCiphers", pgiGlobalsSIPIntTLS, "TLS Ciphers", "edit"},
    {"edtSIPIntTLSSIPPort", pgiGlobalsSIPIntTLS, "TLS SIP Port", "edit"},
    {"edtSIPIntTLSCertDir", pgiGlobalsSIPIntTLS, "TLS Cert Dir", "edit"},
    {"edtSIPIntTLSPassPhrase", pgiGlobalsSIPIntTLS, "TLS Pass Phrase", "edit"},
    {"chkSIPIntTLSVerifyDate", pgiGlobalsSIPIntTLS, "TLS Verify date", "check"},
    {"edtSIPIntTLSVerifyPolicy", pgiGlobalsSIPIntTLS, "TLS Verify Policy", "edit"},
    {"seSIPIntTLSVerifyDepth", pgiGlobalsSIPIntTLS, "TLS Verify Depth", "spin 1000"},
};

} // namespace

class TestGlobalsPages : public QObject {
    Q_OBJECT

    QTemporaryDir* m_work = nullptr;
    // Messages recorded by the message hook during a slot, in the order they were shown.
    QList<TMessage> m_messages;
    // The answer given to any box that offers Yes; init resets it to Yes, and
    // closeAsksAboutUnsavedEdits sets it per row.
    QMessageBox::StandardButton m_answer = QMessageBox::Yes;
    // Built once in initTestCase and only read by the controlsOfEveryPage rows, so they do not
    // build a window per row.
    std::unique_ptr<TfrmMain> m_built; // a window not started: the pages as built

    // The working directory lies inside each slot's own temporary folder; init creates it.
    QString wd() const { return m_work->path() + QStringLiteral("/wd"); }
    QString profile(const char* file) const { return wd() + QStringLiteral("/sip_profiles/") + QLatin1String(file); }

    void writeSettings()
    {
        // The control block points at the working directory in "local" mode with the test domain,
        // so a started window works on files the test can read back.
        TKXControlBlock cb;
        cb.WorkingDir = wd();
        cb.LastIPAddress = QStringLiteral("local");
        cb.LastDomain = kDomain;
        cb.FirstTimeRun = false;
        cb.SaveToFile();
    }
    void writeVars(const QString& defaultPassword = QStringLiteral("Secret42"))
    {
        // The vars file is written before the window starts; insecurePasswordFocusesItsEdit passes
        // its own weak password.
        TKesFSVarsXML vars;
        vars.DefaultPassword = defaultPassword;
        vars.SaveToFile(wd() + QStringLiteral("/vars.vrs"));
    }

    std::unique_ptr<TfrmMain> startWindow() { return KxTest::StartLocalWindow(kDomain); }

    template <class T>
    static T* control(const TfrmMain& w, const char* name)
    {
        // Searches all descendants of nbMain by object name, so a control is found whichever page
        // holds it; it returns nullptr when none matches.
        return w.nbMain->findChild<T*>(QString::fromLatin1(name));
    }
    static QLineEdit* edit(const TfrmMain& w, const char* name) { return control<QLineEdit>(w, name); }

    // What the window's Save does.
    static bool save(TfrmMain& w)
    {
        // When the pages refuse to store, SaveGlobals is not called and no file is written;
        // callTimeoutNotAnInteger relies on this.
        if (!w.StoreGlobalsPages()) return false;
        w.DBInterface->SaveGlobals();
        return true;
    }

    static QString recordValue(const QString& file, const QString& key)
    {
        // "<missing>" is returned when the key is absent, so a missing key cannot be mistaken for
        // an empty value.
        return TIniFile(file).ReadString(QStringLiteral("General"), key, QStringLiteral("<missing>"));
    }

    // Every file of the working directory with its bytes.
    QMap<QString, QByteArray> snapshot() const
    {
        QMap<QString, QByteArray> files;
        // Hidden files and subfolders are included, so the comparison also catches any stray file
        // left anywhere under the working directory.
        QDirIterator it(wd(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.insert(path, KxTest::ReadBytes(path));
        }
        return files;
    }

private slots:
    // A window that is built but not started, shared by every row of controlsOfEveryPage.
    void initTestCase() { m_built = std::make_unique<TfrmMain>(); }
    void cleanupTestCase() { m_built.reset(); }
    void init()
    {
        // A new temporary folder per slot, deleted in cleanup, so no slot sees another slot's
        // files.
        m_work = new QTemporaryDir;
        // The application config folder is removed before the control block is written again, so
        // nothing from an earlier slot is read back.
        QDir(Store::AppConfigDir()).removeRecursively();
        QDir().mkpath(wd());
        m_messages.clear();
        m_answer = QMessageBox::Yes;
        KxUi::SetMessageHook([this](QWidget*, KxUi::TMsgKind, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons) {
            m_messages.append({title, text});
            // Boxes that offer Yes receive m_answer; any other box is answered Ok.
            return buttons.testFlag(QMessageBox::Yes) ? m_answer : QMessageBox::Ok;
        });
        // Any dialog the window runs is rejected at once instead of waiting for a user.
        KxUi::SetModalHook([](QDialog&) { return int(QDialog::Rejected); });
        writeSettings();
        writeVars();
    }
    void cleanup()
    {
        KxUi::SetMessageHook({});
        KxUi::SetModalHook({});
        // Deleting the QTemporaryDir removes the folder and everything written to it.
        delete m_work;
        m_work = nullptr;
    }

    // Each control sits on its page with its caption (a label whose buddy it
    // is, or its own caption), its kind and range, and a hint.
    void controlsOfEveryPage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("kind");
        // One test row per table entry, named after the control.
        for (const TControlRow& r : kControls)
            QTest::newRow(r.Name) << QString::fromLatin1(r.Name) << r.Page << QString::fromLatin1(r.Caption)
                                  << QString::fromLatin1(r.Kind);
    }
    void controlsOfEveryPage()
    {
        QFETCH(QString, name);
        QFETCH(int, page);
        QFETCH(QString, caption);
        QFETCH(QString, kind);
        const TfrmMain& w = *m_built;
        // The control is looked up on its own page only, so a control placed on another page is
        // not found and the check fails.
        QWidget* c = w.nbMain->widget(page)->findChild<QWidget*>(name);
        QVERIFY2(c, qPrintable(name));
        QVERIFY(!c->toolTip().isEmpty());
        if (kind == QLatin1String("check")) {
            // A check box carries its caption itself and has no label, so nothing further is
            // checked for it.
            QCOMPARE(qobject_cast<QCheckBox*>(c)->text(), caption);
            return;
        }
        QLabel* label = nullptr;
        // The caption is the label in the same parent whose buddy is this control; if several
        // match, the last one is kept.
        for (QLabel* l : c->parentWidget()->findChildren<QLabel*>())
            if (l->buddy() == c) label = l;
        QVERIFY(label);
        QCOMPARE(label->text(), caption);
        QCOMPARE(label->toolTip(), c->toolTip());
        if (kind == QLatin1String("edit")) QVERIFY(qobject_cast<QLineEdit*>(c));
        if (kind == QLatin1String("list")) QVERIFY(!qobject_cast<QComboBox*>(c)->isEditable());
        if (kind.startsWith(QLatin1String("spin"))) {
            auto* s = qobject_cast<QSpinBox*>(c);
            QVERIFY(s);
            QCOMPARE(s->minimum(), 0);
            // The spin range must be exactly 0 up to the table's number.
            QCOMPARE(s->maximum(), kind.mid(5).toInt());
        }
    }

    // The frames on their pages, and every control listed above.
    void framesOnTheirPages()
    {
        // A window of its own, so the control count does not depend on the shared one.
        TfrmMain w;
        const QStringList frames = {"frameGlobalsDialplan1",       "frameGlobalsSIPExtGen1",
                                    "frameGlobalsSIPExtCodecs1",   "frameGlobalsSIPExtTLS1",
                                    "frameGlobalsSIPInt1",         "frameGlobalsSIPIntACL1",
                                    "frameGlobalsSIPIntCodecs1",   "frameGlobalsSIPIntPresence1",
                                    "frameGlobalsSIPIntSettings1", "frameGlobalsSIPIntTLS1"};
        QVERIFY(w.nbMain->widget(pgiGlobals)->findChild<TframeGlobals*>("frameGlobals1"));
        // The frame names are listed in page order: frames[i] has to sit on page
        // pgiGlobalsDialplan + i.
        for (int i = 0; i < frames.size(); ++i)
            QVERIFY2(w.nbMain->widget(pgiGlobalsDialplan + i)->findChild<QFrame*>(frames[i]), qPrintable(frames[i]));
        // No page has a control the table above does not list.
        int inputs = 0;
        // Pages from pgiGlobalsDialplan up to pgiCount are counted; the Globals page is left out
        // here and added as seven below.
        for (int p = pgiGlobalsDialplan; p < pgiCount; ++p) {
            for (QLineEdit* e : w.nbMain->widget(p)->findChildren<QLineEdit*>())
                if (!qobject_cast<QSpinBox*>(e->parentWidget())) ++inputs;
            inputs += w.nbMain->widget(p)->findChildren<QCheckBox*>().size()
                      + w.nbMain->widget(p)->findChildren<QSpinBox*>().size();
        }
        QCOMPARE(inputs + 7, int(std::size(kControls))); // and the seven of the Globals page
    }

    // What a control shows with default settings, what is typed into it
    // (nothing: left alone) and what the Save writes to the record file.
    void showAndStore_data()
    {
        QTest::addColumn<QString>("name");
        // "shown" is what the control shows with default settings, "typed" what is entered (a null
        // string means left alone), and "stored" what the record file holds after Save.
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        const QString in = "internal.six", ex = "external.sex";
        // Left alone, the internal SIP port is stored as the variable reference, not as the 5060
        // it shows.
        QTest::newRow("internal SIP port left alone")
            << "edtSIPIntSIPPort" << "5060" << QString() << in << "SIPPort" << "$${internal_sip_port}";
        QTest::newRow("internal SIP port 5070") << "edtSIPIntSIPPort" << "5060" << "5070" << in << "SIPPort" << "5070";
        // Blanks around the global value are trimmed, and the value then matches the global again,
        // so the reference is stored.
        QTest::newRow("internal SIP port 5060 between blanks")
            << "edtSIPIntSIPPort" << "5060" << " 5060 " << in << "SIPPort" << "$${internal_sip_port}";
        QTest::newRow("internal TLS left alone")
            << "edtSIPIntTLS" << "false" << QString() << in << "TLS" << "$${internal_ssl_enable}";
        QTest::newRow("internal TLS true") << "edtSIPIntTLS" << "false" << "true" << in << "TLS" << "true";
        // Typing exactly what is shown also stores the reference.
        QTest::newRow("internal TLS typed false")
            << "edtSIPIntTLS" << "false" << "false" << in << "TLS" << "$${internal_ssl_enable}";
        QTest::newRow("internal Auth Calls")
            << "edtSIPIntAuthCalls" << "true" << QString() << in << "AuthCalls" << "$${internal_auth_calls}";
        // "False" differs from the shown "true", so it is stored as typed.
        QTest::newRow("internal Auth Calls False")
            << "edtSIPIntAuthCalls" << "true" << "False" << in << "AuthCalls" << "False";
        QTest::newRow("internal outbound codecs") << "edtSIPIntOutboundCodecPrefs" << "G722,PCMU,PCMA,GSM" << QString()
                                                  << in << "OutboundCodecPrefs" << "$${global_codec_prefs}";
        QTest::newRow("external outbound codecs") << "edtSIPExtOutboundCodecPrefs" << "PCMU,PCMA,GSM" << QString()
                                                  << ex << "OutboundCodecPrefs" << "$${outbound_codec_prefs}";
        QTest::newRow("external outbound codecs fixed") << "edtSIPExtOutboundCodecPrefs" << "PCMU,PCMA,GSM" << "PCMA"
                                                        << ex << "OutboundCodecPrefs" << "PCMA";
        // What a control shows and the reference it stores when left alone need not be alike.
        QTest::newRow("force register domain")
            << "edtSIPIntForceRegisterDomain" << "$${local_ip_v4}" << QString() << in << "ForceRegisterDomain"
            << "$${domain}";
        QTest::newRow("internal Ext SIP IP") << "edtSIPIntExtSIPIP1" << "auto-nat" << "203.0.113.7" << in << "ExtSIPIP"
                                             << "203.0.113.7";
        // A leading tab, the blanks and the trailing control character are all dropped before
        // storing.
        QTest::newRow("text trimmed") << "edtSIPIntContext" << "public" << "\t default \x01" << in << "Context"
                                      << "default";
        QTest::newRow("external TLS cert dir") << "edtSIPExtTLSCertDir" << "$${base_dir}/conf/ssl" << QString() << ex
                                               << "TLSCertDir" << "$${external_ssl_dir}";
    }
    void showAndStore()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QFETCH(QString, typed);
        QFETCH(QString, file);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        auto w = startWindow();
        QLineEdit* e = edit(*w, name.toLatin1());
        QCOMPARE(e->text(), shown);
        // isNull separates "left alone" from an empty text; an empty string would still be typed
        // into the control.
        if (!typed.isNull()) e->setText(typed);
        QVERIFY(save(*w));
        QCOMPARE(recordValue(profile(file.toLatin1()), key), stored);
        // For the external SIP IP the generated internal.xml also has to carry the typed value as
        // its ext-sip-ip parameter.
        if (key == QLatin1String("ExtSIPIP"))
            QVERIFY(KxTest::ReadBytes(profile("internal.xml"))
                        .contains("<param name=\"ext-sip-ip\" value=\"" + stored.toUtf8() + "\"/>"));
    }

    // Typing the global value again makes the profile follow the variable again.
    void globalValueBringsTheReferenceBack()
    {
        auto w = startWindow();
        QLineEdit* port = edit(*w, "edtSIPIntSIPPort");
        port->setText(QStringLiteral("5070"));
        QVERIFY(save(*w));
        QCOMPARE(w->DBInterface->SIPInternal->SIPPort, QStringLiteral("5070"));
        // After the save the control keeps showing 5070, the value it stored.
        QCOMPARE(port->text(), QStringLiteral("5070"));
        // Typing the global value back makes the model hold the variable reference again instead
        // of a literal 5060.
        port->setText(QStringLiteral("5060"));
        QVERIFY(save(*w));
        QCOMPARE(w->DBInterface->SIPInternal->SIPPort, QStringLiteral("$${internal_sip_port}"));
    }

    void checkBoxesAndSpins()
    {
        auto w = startWindow();
        // Defaults: the external Auth Calls box starts unchecked and ZRTP Secure Media starts
        // checked.
        QVERIFY(!control<QCheckBox>(*w, "chkSIPExtAuthCalls")->isChecked());
        QVERIFY(control<QCheckBox>(*w, "chkZRTPSecureMedia")->isChecked());
        control<QCheckBox>(*w, "chkSIPExtAuthCalls")->setChecked(true);
        control<QCheckBox>(*w, "chkZRTPSecureMedia")->setChecked(false);
        control<QSpinBox>(*w, "seSIPIntNonceTTL")->setValue(90);
        QVERIFY(save(*w));
        // Check boxes are stored as "1" or "0" in the record files, while the generated
        // external.xml holds "true".
        QCOMPARE(recordValue(profile("external.sex"), "AuthCalls"), QStringLiteral("1"));
        QCOMPARE(recordValue(profile("internal.six"), "NonceTTL"), QStringLiteral("90"));
        // ZRTP Secure Media is stored in vars.vrs, not in a profile.
        QCOMPARE(recordValue(wd() + "/vars.vrs", "ZRTPSecureMedia"), QStringLiteral("0"));
        QVERIFY(KxTest::ReadBytes(profile("external.xml")).contains("<param name=\"auth-calls\" value=\"true\"/>"));
    }

    // A number a spin edit cannot show is kept unless the spin is changed.
    void spinOutsideItsRange_data()
    {
        QTest::addColumn<int>("typed");
        QTest::addColumn<QString>("stored");
        // -1 means the spin is left alone.
        QTest::newRow("left alone") << -1 << "5000";
        QTest::newRow("changed") << 200 << "200";
    }
    void spinOutsideItsRange()
    {
        QFETCH(int, typed);
        QFETCH(QString, stored);
        TSIPInternalXML p;
        // 5000 is written before the window starts; it is above the spin's maximum of 1000, so the
        // spin shows 1000.
        p.RTPTimeoutSec = 5000;
        p.SaveToFile(profile("internal.six"));
        auto w = startWindow();
        QSpinBox* s = control<QSpinBox>(*w, "seSIPIntRTPTimeoutSec");
        QCOMPARE(s->value(), 1000);
        // Only a changed spin value is stored; left alone, the record keeps 5000 rather than the
        // 1000 shown.
        if (typed >= 0) s->setValue(typed);
        QVERIFY(save(*w));
        QCOMPARE(recordValue(profile("internal.six"), "RTPTimeoutSec"), stored);
    }

    // The list offers the 27 codes; a stored code not among them shows the
    // last one. The choice is written to globals.glo of the working directory.
    void ringbackCountry_data()
    {
        QTest::addColumn<QByteArray>("globals");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("chosen");
        // With nothing stored the list shows "uk"; an unknown "xx" and the upper-case "FR" both
        // fall back to the last entry, "us", so codes are matched by case.
        QTest::newRow("none stored") << QByteArray() << "uk" << QString();
        QTest::newRow("xx stored") << QByteArray("[General]\r\nRingbackCountry=xx\r\n") << "us" << QString();
        QTest::newRow("FR is not fr") << QByteArray("[General]\r\nRingbackCountry=FR\r\n") << "us" << QString();
        QTest::newRow("fr stored, de chosen") << QByteArray("[General]\r\nRingbackCountry=fr\r\n") << "fr" << "de";
    }
    void ringbackCountry()
    {
        QFETCH(QByteArray, globals);
        QFETCH(QString, shown);
        QFETCH(QString, chosen);
        const QString file = wd() + QStringLiteral("/globals.glo");
        // An [Ids] section is appended, so the last check can show that saving the ringback
        // country keeps the rest of globals.glo.
        if (!globals.isEmpty()) KxTest::WriteBytes(file, globals + "[Ids]\r\nLastUserId=7\r\n");
        auto w = startWindow();
        QComboBox* list = w->frameGlobals1->cboCountryRingtone;
        QCOMPARE(list->count(), 27);
        QCOMPARE(list->itemText(0), QStringLiteral("be"));
        QCOMPARE(list->itemText(26), QStringLiteral("us"));
        QCOMPARE(list->currentText(), shown);
        if (!chosen.isEmpty()) list->setCurrentText(chosen);
        QVERIFY(save(*w));
        // With no choice made, what is written is what was shown, including the "us" fallback.
        const QString written = chosen.isEmpty() ? shown : chosen;
        TKesFSGlobalsCB back;
        back.LoadFromFile(file);
        QCOMPARE(back.RingbackCountry, written);
        if (!globals.isEmpty()) QVERIFY(KxTest::ReadBytes(file).contains("LastUserId=7"));
    }

    // A call timeout that is not a whole number stops the Save before
    // anything is stored: the message names the text, the Dialplan page shows
    // with the control focused, and no file changes. Corrected, all is stored.
    void callTimeoutNotAnInteger_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // The message quotes the text after trimming (" 12x " gives "12x"); a number beyond the
        // int range and a decimal number are refused like any other text.
        QTest::newRow("abc") << "abc" << "\"abc\" is an invalid integer";
        QTest::newRow("blanks around") << " 12x " << "\"12x\" is an invalid integer";
        QTest::newRow("empty") << "" << "\"\" is an invalid integer";
        QTest::newRow("too large") << "99999999999" << "\"99999999999\" is an invalid integer";
        QTest::newRow("decimal point") << "2.5" << "\"2.5\" is an invalid integer";
    }
    void callTimeoutNotAnInteger()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        auto w = startWindow();
        // The first save writes every file, so the snapshot taken next holds the full set against
        // which the failed store is compared.
        QVERIFY(save(*w)); // every file written once
        const QMap<QString, QByteArray> before = snapshot();
        // Edits on the Globals, Dialplan and internal pages are made before the bad timeout; none
        // of them may reach the model when the store fails.
        w->frameGlobals1->edtDefaultPassword->setText(QStringLiteral("Other99x"));
        w->frameGlobals1->cboCountryRingtone->setCurrentText(QStringLiteral("de"));
        edit(*w, "edtDPCallReturn")->setText(QStringLiteral("*70"));
        edit(*w, "edtSIPIntSIPPort")->setText(QStringLiteral("5070"));
        QLineEdit* timeout = edit(*w, "edtDPCallTimeout");
        timeout->setText(typed);
        // Node 24 shows the internal presence page (see editsSurviveSelectingOtherNodes), so the
        // switch to the Dialplan page on failure can be seen.
        w->SelectNodeByKey(24);
        // Messages from startup and the first save are dropped, so only the failure's message is
        // counted.
        m_messages.clear();

        QVERIFY(!w->StoreGlobalsPages());
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].Text, message);
        QCOMPARE(w->nbMain->currentIndex(), int(pgiGlobalsDialplan));
        // The tree selection follows the page: the current item's key becomes 17.
        QCOMPARE(w->tvMain->currentItem()->data(0, Qt::UserRole).toInt(), 17);
        QVERIFY(w->focusWidget() == timeout);
        // Default password and call return still hold their values from before the edits, so no
        // part of the store reached the model.
        QCOMPARE(w->DBInterface->VarsXML->DefaultPassword, QStringLiteral("Secret42"));
        QCOMPARE(w->DBInterface->DialplanDomainXML->CallReturn, QStringLiteral("*69"));
        QCOMPARE(snapshot(), before);
        // The edits are kept, so the pages still count as modified.
        QVERIFY(w->GlobalsPagesModified());

        // After the correction one Save stores every edit, including those on other pages, and the
        // pages are no longer modified.
        timeout->setText(QStringLiteral("25"));
        QVERIFY(save(*w));
        QCOMPARE(w->DBInterface->VarsXML->DefaultPassword, QStringLiteral("Other99x"));
        QCOMPARE(w->DBInterface->DialplanDomainXML->CallReturn, QStringLiteral("*70"));
        QCOMPARE(w->DBInterface->DialplanDomainXML->CallTimeout, 25);
        QCOMPARE(w->DBInterface->SIPInternal->SIPPort, QStringLiteral("5070"));
        QCOMPARE(w->DBInterface->RingbackCountry(), QStringLiteral("de"));
        QVERIFY(!w->GlobalsPagesModified());
    }

    // Edits stay while other nodes are selected (and are saved); a control
    // left alone follows a change of the model made meanwhile.
    void editsSurviveSelectingOtherNodes()
    {
        auto w = startWindow();
        // Node 22 shows the internal ACL page.
        w->SelectNodeByKey(22);
        QCOMPARE(w->nbMain->currentIndex(), int(pgiGlobalsSIPIntACL));
        QVERIFY(!w->GlobalsPagesModified());
        edit(*w, "edtSIPIntApplyNATACL")->setText(QStringLiteral("rfc1918.auto"));
        QVERIFY(w->GlobalsPagesModified());
        // The model is changed behind the pages; the presence edit, which has not been touched,
        // has to show the new value when its page is selected.
        w->DBInterface->SIPInternal->PresenceHosts = QStringLiteral("office.example");
        w->SelectNodeByKey(24);
        QCOMPARE(w->nbMain->currentIndex(), int(pgiGlobalsSIPIntPresence));
        QCOMPARE(edit(*w, "edtSIPIntPresenceHosts")->text(), QStringLiteral("office.example"));
        // Moving to other nodes and back must not reload the edited ACL control from the model.
        w->SelectNodeByKey(10);
        w->SelectNodeByKey(16);
        QCOMPARE(edit(*w, "edtSIPIntApplyNATACL")->text(), QStringLiteral("rfc1918.auto"));
        QVERIFY(save(*w));
        // The record key is spelled ApplyNatAcl, and the generated internal.xml gets the matching
        // apply-nat-acl parameter.
        QCOMPARE(recordValue(profile("internal.six"), "ApplyNatAcl"), QStringLiteral("rfc1918.auto"));
        QVERIFY(KxTest::ReadBytes(profile("internal.xml"))
                    .contains("<param name=\"apply-nat-acl\" value=\"rfc1918.auto\"/>"));
        QVERIFY(!w->GlobalsPagesModified());
    }

    // Closing with unsaved edits asks first; No keeps the window and the edit.
    void closeAsksAboutUnsavedEdits_data()
    {
        QTest::addColumn<bool>("edited");
        // "yes" is the answer given to the question on closing; "closed" is what close() is
        // expected to return.
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("closed");
        QTest::newRow("no edit") << false << true << true;
        QTest::newRow("edit, discard") << true << true << true;
        QTest::newRow("edit, stay") << true << false << false;
    }
    void closeAsksAboutUnsavedEdits()
    {
        QFETCH(bool, edited);
        QFETCH(bool, yes);
        QFETCH(bool, closed);
        auto w = startWindow();
        m_messages.clear();
        // An edit on the Dialplan page is enough to mark the global pages as modified.
        if (edited) edit(*w, "edtDPEcho")->setText(QStringLiteral("*55"));
        m_answer = yes ? QMessageBox::Yes : QMessageBox::No;
        // Without edits no question is asked; with edits, Yes discards them and closes, while No
        // keeps the window open with the edit still in place.
        QCOMPARE(w->close(), closed);
        QCOMPARE(m_messages.size(), edited ? 1 : 0);
        if (edited) QCOMPARE(m_messages[0].Title, QStringLiteral("Global settings not saved"));
        if (!closed) QCOMPARE(edit(*w, "edtDPEcho")->text(), QStringLiteral("*55"));
    }

    // An insecure default password: the Globals page shows it, with the focus
    // in its edit after the warning.
    void insecurePasswordFocusesItsEdit()
    {
        // A weak default password is written before the window starts, so the warning comes during
        // startup.
        writeVars(QStringLiteral("1234"));
        auto w = startWindow();
        // The startup warning is the only message.
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].Title, QStringLiteral("Default Password not secure"));
        QCOMPARE(w->nbMain->currentIndex(), int(pgiGlobals));
        QCOMPARE(w->frameGlobals1->edtDefaultPassword->text(), QStringLiteral("1234"));
        QVERIFY(w->focusWidget() == w->frameGlobals1->edtDefaultPassword);
    }
};

KX_TEST_GUI_MAIN(TestGlobalsPages)
#include "tst_GlobalsPages.moc"
