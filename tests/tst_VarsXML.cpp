// The global variables: vars.vrs and vars.xml.
#include "KxTest.h"

#include "store/IniFile.h"
#include "store/KxError.h"
#include "store/Store.h"
#include "engine/kxVarsXML.h"

namespace {

// One row of the settings table: Key is the name used in vars.vrs, Var the name written after
// data=" in vars.xml, and Default the text expected for a fresh object, with booleans spelled true
// or false.
struct TVar {
    const char* Key;
    const char* Var;
    const char* Default; // as written into vars.xml
};

// Every setting in file order: record key, engine variable, default text.
const TVar Vars[] = {
    {"DefaultPassword", "default_password", "5807"},
    {"SoundPrefix", "sound_prefix", "$${sounds_dir}/en/us/callie"},
    {"Domain", "domain", "$${local_ip_v4}"},
    {"DomainName", "domain_name", "$${domain}"},
    {"HoldMusic", "hold_music", "local_stream://moh"},
    {"UseProfile", "use_profile", "internal"},
    {"RTPSDESSuites", "rtp_sdes_suites",
     "AEAD_AES_256_GCM_8|AEAD_AES_128_GCM_8|AES_CM_256_HMAC_SHA1_80|AES_CM_192_HMAC_SHA1_80|"
     "AES_CM_128_HMAC_SHA1_80|AES_CM_256_HMAC_SHA1_32|AES_CM_192_HMAC_SHA1_32|AES_CM_128_HMAC_SHA1_32|"
     "AES_CM_128_NULL_AUTH"},
    {"ZRTPSecureMedia", "zrtp_secure_media", "true"},
    {"GlobalCodecPrefs", "global_codec_prefs", "G722,PCMU,PCMA,GSM"},
    {"OutboundCodecPrefs", "outbound_codec_prefs", "PCMU,PCMA,GSM"},
    {"XMPPClientProfile", "xmpp_client_profile", "xmppc"},
    {"XMPPServerProfile", "xmpp_server_profile", "xmpps"},
    {"BindServer", "bind_server_ip", "auto"},
    {"ExternalRTPIP", "external_rtp_ip", "stun:stun.freeswitch.org"},
    {"ExternalSIPIP", "external_sip_ip", "stun:stun.freeswitch.org"},
    {"UnrollLoops", "unroll_loops", "true"},
    {"OutboundCallerName", "outbound_caller_name", "FreeSWITCH"},
    {"OutboundCallerID", "outbound_caller_id", "0000000000"},
    {"CallDebug", "call_debug", "false"},
    {"ConsoleLogLevel", "console_loglevel", "info"},
    {"DefaultAreaCode", "default_areacode", "918"},
    {"DefaultCountry", "default_country", "US"},
    {"PresencePrivacy", "presence_privacy", "false"},
    {"BERing", "be-ring", "%(1000,3000,425)"},
    {"CARing", "ca-ring", "%(2000,4000,440,480)"},
    {"CNRing", "cn-ring", "%(1000,4000,450)"},
    {"CYRing", "cy-ring", "%(1500,3000,425)"},
    {"CZRing", "cz-ring", "%(1000,4000,425)"},
    {"DERing", "de-ring", "%(1000,4000,425)"},
    {"DKRing", "dk-ring", "%(1000,4000,425)"},
    {"DZRing", "dz-ring", "%(1500,3500,425)"},
    {"EGRing", "eg-ring", "%(2000,1000,475,375)"},
    {"ESRing", "es-ring", "%(1500,3000,425)"},
    {"FIRing", "fi-ring", "%(1000,4000,425)"},
    {"FRRing", "fr-ring", "%(1500,3500,440)"},
    {"HKRing", "hk-ring", "%(400,200,440,480);%(400,3000,440,480)"},
    {"HURing", "hu-ring", "%(1250,3750,425)"},
    {"ILRing", "il-ring", "%(1000,3000,400)"},
    {"INRing", "in-ring", "%(400,200,425,375);%(400,2000,425,375)"},
    {"JPRing", "jp-ring", "%(1000,2000,420,380)"},
    {"KORing", "ko-ring", "%(1000,2000,440,480)"},
    {"PKRing", "pk-ring", "%(1000,2000,400)"},
    {"PLRing", "pl-ring", "%(1000,4000,425)"},
    {"RORing", "ro-ring", "%(1850,4150,475,425)"},
    {"RSRing", "rs-ring", "%(1000,4000,425)"},
    {"RURing", "ru-ring", "%(800,3200,425)"},
    {"SARing", "sa-ring", "%(1200,4600,425)"},
    {"TRRing", "tr-ring", "%(2000,4000,450)"},
    {"UKRing", "uk-ring", "%(400,200,400,450);%(400,2000,400,450)"},
    {"USRing", "us-ring", "%(2000,4000,440,480)"},
    {"BongRing", "bong-ring", "v=-7;%(100,0,941.0,1477.0);v=-7;>=2;+=.1;%(1400,0,350,440)"},
    {"Beep", "beep", "%(1000,0,640)"},
    {"SIT", "sit", "%(274,0,913.8);%(274,0,1370.6);%(380,0,1776.7)"},
    {"DefaultProvider", "default_provider", "example.com"},
    {"DefaultProviderUsername", "default_provider_username", "joeuser"},
    {"DefaultProviderPassword", "default_provider_password", "quandary"},
    {"DefaultProviderFromDomain", "default_provider_from_domain", "example.com"},
    {"DefaultProviderRegister", "default_provider_register", "false"},
    {"DefaultProviderContact", "default_provider_contact", "5000"},
    {"SIPTLSVersion", "sip_tls_version", "tlsv1,tlsv1.1,tlsv1.2"},
    {"SIPTLSCiphers", "sip_tls_ciphers", "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH"},
    {"InternalAuthCalls", "internal_auth_calls", "true"},
    {"InternalSIPPort", "internal_sip_port", "5060"},
    {"InternalTLSPort", "internal_tls_port", "5061"},
    {"InternalSSLEnable", "internal_ssl_enable", "false"},
    {"InternalSSLDir", "internal_ssl_dir", "$${base_dir}/conf/ssl"},
    {"ExternalAuthCalls", "external_auth_calls", "false"},
    {"ExternalSIPPort", "external_sip_port", "5080"},
    {"ExternalTLSPort", "external_tls_port", "5081"},
    {"ExternalSSLEnable", "external_ssl_enable", "false"},
    {"ExternalSSLDir", "external_ssl_dir", "$${base_dir}/conf/ssl"},
};
// Derived from the array size, so adding a row updates it; defaultsGive81Lines pins it at 71 so
// that an accidental row change fails loudly.
constexpr int VarCount = int(sizeof(Vars) / sizeof(Vars[0]));

// Builds one expected set line with a two-space indent. The value is inserted verbatim, so callers
// must pass already-escaped text, as valuesAreEscaped does.
QString setLine(const char* var, const QString& value)
{
    return QStringLiteral("  <X-PRE-PROCESS cmd=\"set\" data=\"") + QLatin1String(var) + u'=' + value
           + QStringLiteral("\"/>");
}

// Rebuilds the whole default vars.xml: nine header lines, one set line per Vars row, then the
// closing tag, giving 9 + 71 + 1 = 81 lines.
QStringList expectedXml()
{
    QStringList lines = {
        QStringLiteral("<!--"),
        QStringLiteral("  This XML file was automatically generated by Kestrix v0.99.3 ALPHA"),
        QStringLiteral("  Please note that this file will be overwritten by Kestrix each time it is run"),
        QStringLiteral("  and should therefore, not be edited manually."),
        QString(),
        Store::HeaderBlock().at(5), // the maker's address line
        QStringLiteral("-->"),
        QString(),
        QStringLiteral("<include>"),
    };
    // Defaults are used unescaped because no default text contains an ampersand, a less-than sign
    // or a double quote.
    for (const TVar& v : Vars) lines << setLine(v.Var, QString::fromUtf8(v.Default));
    lines << QStringLiteral("</include>");
    return lines;
}

// Exact, case-sensitive match, so only defaults written as true or false count as booleans;
// BindServer's auto stays plain text.
bool isBoolText(const char* text) { return qstrcmp(text, "true") == 0 || qstrcmp(text, "false") == 0; }

// The header has indices 0 to 8, so Vars row i lands at FirstSetLine + i; for example,
// ZRTPSecureMedia is row 7 and sits at index 16.
const int FirstSetLine = 9; // index of the first setting line

} // namespace

// All slots share one QTemporaryDir for the object's lifetime. Most tests write into their own
// subfolder, and the two root-level vars.xml tests overwrite each other's file.
class TestVarsXML : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    // Both calls are expected to give lowercase text, matching the true and false defaults in the
    // table.
    void boolToText()
    {
        QCOMPARE(BoolToText(true), QStringLiteral("true"));
        QCOMPARE(TKesFSVarsXML::BoolToText(false), QStringLiteral("false"));
    }

    void defaultsGive81Lines()
    {
        // The test reads a missing file, so every field keeps its constructor default and the
        // output must equal expectedXml exactly.
        QCOMPARE(VarCount, 71);
        TKesFSVarsXML vars;
        vars.LoadFromFile(path(QStringLiteral("absent/vars.vrs"))); // no file: defaults stay
        vars.GenerateXML(path(QStringLiteral("vars.xml")));
        const QStringList expected = expectedXml();
        QCOMPARE(expected.size(), 81);
        // Spot checks of the index arithmetic: row 2 is Domain and row 7 is ZRTPSecureMedia, so a
        // shifted header or reordered row shows up here first.
        QCOMPARE(expected.at(FirstSetLine + 2),
                 QStringLiteral("  <X-PRE-PROCESS cmd=\"set\" data=\"domain=$${local_ip_v4}\"/>"));
        QCOMPARE(expected.at(FirstSetLine + 7),
                 QStringLiteral("  <X-PRE-PROCESS cmd=\"set\" data=\"zrtp_secure_media=true\"/>"));
        // Checks both the bytes written to disk and the in-memory XMLText that GenerateXML leaves
        // behind.
        KxTest::CompareLines(KxTest::ReadBytes(path(QStringLiteral("vars.xml"))), expected);
        QCOMPARE(vars.XMLText, expected);
    }

    void changedBoolean()
    {
        // No file is loaded, so only the one field changed below differs from the defaults.
        TKesFSVarsXML vars;
        vars.ZRTPSecureMedia = false;
        vars.GenerateXML(path(QStringLiteral("vars.xml")));
        QStringList expected = expectedXml();
        // Exactly one line changes, which proves that a boolean field is rendered through its
        // current value and not its default.
        expected[FirstSetLine + 7] = QStringLiteral("  <X-PRE-PROCESS cmd=\"set\" data=\"zrtp_secure_media=false\"/>");
        KxTest::CompareLines(KxTest::ReadBytes(path(QStringLiteral("vars.xml"))), expected);
    }

    void recordFileKeyOrderAndStableSaves()
    {
        const QString vrs = path(QStringLiteral("order/vars.vrs"));
        TKesFSVarsXML vars;
        vars.SaveToFile(vrs);
        // The record file starts with the General section and lists keys in table order. Boolean
        // defaults are stored as 1 or 0, so ZRTPSecureMedia=true becomes ZRTPSecureMedia=1.
        QStringList expected = {QStringLiteral("[General]")};
        for (const TVar& v : Vars) {
            QString value = QString::fromUtf8(v.Default);
            if (isBoolText(v.Default)) value = value == u"true" ? QStringLiteral("1") : QStringLiteral("0");
            expected << QLatin1String(v.Key) + u'=' + value;
        }
        const QByteArray first = KxTest::ReadBytes(vrs);
        KxTest::CompareLines(first, expected);

        vars.GenerateXML(path(QStringLiteral("order/vars.xml")));
        const QByteArray firstXml = KxTest::ReadBytes(path(QStringLiteral("order/vars.xml")));
        // Saving and generating a second time from the same object must reproduce identical bytes
        // for both files, so repeated runs leave the files unchanged.
        vars.SaveToFile(vrs);
        vars.GenerateXML(path(QStringLiteral("order/vars.xml")));
        QCOMPARE(KxTest::ReadBytes(vrs), first);
        QCOMPARE(KxTest::ReadBytes(path(QStringLiteral("order/vars.xml"))), firstXml);
    }

    void roundTripKeepsForeignKeys()
    {
        const QString vrs = path(QStringLiteral("trip/vars.vrs"));
        KxTest::WriteBytes(vrs, "[General]\r\nMyNote=kept\r\n");
        TKesFSVarsXML vars;
        vars.DefaultPassword = QStringLiteral("Secr3t");
        vars.UKRing = QStringLiteral("%(1,2,3)");
        // Each of the two booleans is flipped away from its default, CallDebug to true and
        // InternalAuthCalls to false, so a load that ignored the file would fail both checks.
        vars.CallDebug = true;
        vars.InternalAuthCalls = false;
        vars.SaveToFile(vrs);
        TKesFSVarsXML back;
        back.LoadFromFile(vrs);
        QCOMPARE(back.DefaultPassword, QStringLiteral("Secr3t"));
        QCOMPARE(back.UKRing, QStringLiteral("%(1,2,3)"));
        QCOMPARE(back.CallDebug, true);
        QCOMPARE(back.InternalAuthCalls, false);
        QCOMPARE(TIniFile(vrs).ReadString(QStringLiteral("General"), QStringLiteral("MyNote"), {}),
                 QStringLiteral("kept"));
    }

    void onlyDefaultPasswordChangesOnlyIt()
    {
        const QString vrs = path(QStringLiteral("pw/vars.vrs"));
        // Only one key is present; every other field must keep its default after LoadFromFile.
        KxTest::WriteBytes(vrs, "[General]\r\nDefaultPassword=Other1\r\n");
        TKesFSVarsXML vars;
        vars.LoadFromFile(vrs);
        QCOMPARE(vars.DefaultPassword, QStringLiteral("Other1"));
        QStringList expected = expectedXml();
        expected[FirstSetLine] = setLine("default_password", QStringLiteral("Other1"));
        // XMLLines gives the generated lines without writing a file; only the DefaultPassword line
        // at FirstSetLine may differ.
        QCOMPARE(vars.XMLLines(), expected);
    }

    void storedBooleans_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("expected"); // the default of CallDebug is false, of UnrollLoops true
        QTest::addColumn<bool>("expectedUnroll");
        // As the rows show, 10 reads as true while yes reads as false, so stored text behaves as a
        // number, with non-numeric text counting as zero.
        QTest::newRow("1") << QByteArray("1") << true << true;
        QTest::newRow("0") << QByteArray("0") << false << false;
        QTest::newRow("yes") << QByteArray("yes") << false << false;
        QTest::newRow("10") << QByteArray("10") << true << true;
        // For CallDebug an empty value cannot be told apart from false, so UnrollLoops, with a
        // true default, is what proves the default survives.
        QTest::newRow("empty keeps default") << QByteArray() << false << true;
    }
    void storedBooleans()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, expected);
        QFETCH(bool, expectedUnroll);
        const QString vrs = path(QStringLiteral("bool/vars.vrs"));
        // The same stored text is written under both keys, so each row tests both defaults against
        // one input.
        KxTest::WriteBytes(vrs, "[General]\r\nCallDebug=" + stored + "\r\nUnrollLoops=" + stored + "\r\n");
        TKesFSVarsXML vars;
        vars.LoadFromFile(vrs);
        QCOMPARE(vars.CallDebug, expected);
        QCOMPARE(vars.UnrollLoops, expectedUnroll);
    }

    // A value holding "&", "<" or a double quote must neither end the data
    // attribute early nor break the files that paste it in through $${name}.
    void valuesAreEscaped()
    {
        TKesFSVarsXML vars;
        vars.OutboundCallerName = QStringLiteral("Smith & Sons <\"Ltd\">");
        vars.DefaultProvider = QStringLiteral("$${domain}");
        const QStringList lines = vars.XMLLines();
        // Ampersand, less-than and double quote become entities, while the greater-than sign is
        // left as is; row 16 is OutboundCallerName.
        QCOMPARE(lines.at(FirstSetLine + 16),
                 setLine("outbound_caller_name", QStringLiteral("Smith &amp; Sons &lt;&quot;Ltd&quot;>")));
        // The $${domain} reference must pass through untouched so that the preprocessor still
        // expands it; row 53 is DefaultProvider.
        QCOMPARE(lines.at(FirstSetLine + 53), setLine("default_provider", QStringLiteral("$${domain}")));
    }

    void lineBreakRefused()
    {
        TKesFSVarsXML vars;
        // A line break would split a set line or a record line, so both writers must refuse it.
        vars.HoldMusic = QStringLiteral("a\nb");
        QVERIFY_THROWS_EXCEPTION(EKXError, vars.GenerateXML(path(QStringLiteral("lb/vars.xml"))));
        QVERIFY_THROWS_EXCEPTION(EKXError, vars.SaveToFile(path(QStringLiteral("lb/vars.vrs"))));
        // Neither file may exist afterwards, which means the check runs before anything is
        // written.
        QVERIFY(!QFile::exists(path(QStringLiteral("lb/vars.xml"))));
        QVERIFY(!QFile::exists(path(QStringLiteral("lb/vars.vrs"))));
    }
};

KX_TEST_MAIN(TestVarsXML)
#include "tst_VarsXML.moc"
