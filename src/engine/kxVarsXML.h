/*
 * Holds every engine-wide variable as a public field with its default value, so a newly built
 * object already describes a complete set. LoadFromFile overlays the values it reads and
 * SaveToFile writes all of them back. GenerateXML turns the current values into the variables file
 * and keeps its lines in XMLText. Several defaults refer to other engine variables as $${name};
 * they are stored and written as plain text.
 */
#pragma once
// The engine's global variables: one field per variable, kept in the record
// file vars.vrs and written for the engine as vars.xml (a list of "set"
// pre-processor directives that every other generated file refers to as
// $${name}).
#include "store/Store.h"

#include <QString>
#include <QStringList>


class TKesFSVarsXML {
public:
    TKesFSVarsXML() = default;
    ~TKesFSVarsXML() = default;

    // Reads vars.vrs; a missing file or key keeps the current value.
    void LoadFromFile(const QString& fileName);
    // Writes every setting to vars.vrs, keeping other keys the file has.
    void SaveToFile(const QString& fileName) const;
    // Fills XMLText with vars.xml and writes it to fileName.
    void GenerateXML(const QString& fileName);
    // Const, so it cannot change XMLText; only GenerateXML stores lines there.
    QStringList XMLLines() const;

    // The leading :: selects the free BoolToText from the store header; without it the call would
    // name this static member itself and recurse.
    static QString BoolToText(bool value) { return ::BoolToText(value); }

    QString DefaultPassword = QStringLiteral("5807");
    // Values written as $${name}, here and in Domain, DomainName and the two SSL directories, are
    // kept verbatim as text; the engine substitutes the named variable when it reads the file.
    QString SoundPrefix = QStringLiteral("$${sounds_dir}/en/us/callie");
    QString Domain = QStringLiteral("$${local_ip_v4}");
    QString DomainName = QStringLiteral("$${domain}");
    QString HoldMusic = QStringLiteral("local_stream://moh");
    QString UseProfile = QStringLiteral("internal");
    // One text value whose suites are separated by |. The split across three literals exists only
    // in the source; the stored value has no breaks.
    QString RTPSDESSuites = QStringLiteral(
        "AEAD_AES_256_GCM_8|AEAD_AES_128_GCM_8|AES_CM_256_HMAC_SHA1_80|AES_CM_192_HMAC_SHA1_80|"
        "AES_CM_128_HMAC_SHA1_80|AES_CM_256_HMAC_SHA1_32|AES_CM_192_HMAC_SHA1_32|"
        "AES_CM_128_HMAC_SHA1_32|AES_CM_128_NULL_AUTH");
    bool ZRTPSecureMedia = true;
    // Held as one comma-separated text, in the order the entries are listed.
    QString GlobalCodecPrefs = QStringLiteral("G722,PCMU,PCMA,GSM");
    QString OutboundCodecPrefs = QStringLiteral("PCMU,PCMA,GSM");
    QString XMPPClientProfile = QStringLiteral("xmppc");
    QString XMPPServerProfile = QStringLiteral("xmpps");
    QString BindServer = QStringLiteral("auto");
    QString ExternalRTPIP = QStringLiteral("stun:stun.freeswitch.org");
    QString ExternalSIPIP = QStringLiteral("stun:stun.freeswitch.org");
    bool UnrollLoops = true;
    QString OutboundCallerName = QStringLiteral("FreeSWITCH");
    QString OutboundCallerID = QStringLiteral("0000000000");
    bool CallDebug = false;
    QString ConsoleLogLevel = QStringLiteral("info");
    QString DefaultAreaCode = QStringLiteral("918");
    QString DefaultCountry = QStringLiteral("US");
    bool PresencePrivacy = false;
    // One ring tone per two-letter country code, held as text; entries containing ; hold more than
    // one segment. No field here is parsed by this class.
    QString BERing = QStringLiteral("%(1000,3000,425)");
    QString CARing = QStringLiteral("%(2000,4000,440,480)");
    QString CNRing = QStringLiteral("%(1000,4000,450)");
    QString CYRing = QStringLiteral("%(1500,3000,425)");
    QString CZRing = QStringLiteral("%(1000,4000,425)");
    QString DERing = QStringLiteral("%(1000,4000,425)");
    QString DKRing = QStringLiteral("%(1000,4000,425)");
    QString DZRing = QStringLiteral("%(1500,3500,425)");
    QString EGRing = QStringLiteral("%(2000,1000,475,375)");
    QString ESRing = QStringLiteral("%(1500,3000,425)");
    QString FIRing = QStringLiteral("%(1000,4000,425)");
    QString FRRing = QStringLiteral("%(1500,3500,440)");
    QString HKRing = QStringLiteral("%(400,200,440,480);%(400,3000,440,480)");
    QString HURing = QStringLiteral("%(1250,3750,425)");
    QString ILRing = QStringLiteral("%(1000,3000,400)");
    QString INRing = QStringLiteral("%(400,200,425,375);%(400,2000,425,375)");
    QString JPRing = QStringLiteral("%(1000,2000,420,380)");
    QString KORing = QStringLiteral("%(1000,2000,440,480)");
    QString PKRing = QStringLiteral("%(1000,2000,400)");
    QString PLRing = QStringLiteral("%(1000,4000,425)");
    QString RORing = QStringLiteral("%(1850,4150,475,425)");
    QString RSRing = QStringLiteral("%(1000,4000,425)");
    QString RURing = QStringLiteral("%(800,3200,425)");
    QString SARing = QStringLiteral("%(1200,4600,425)");
    QString TRRing = QStringLiteral("%(2000,4000,450)");
    QString UKRing = QStringLiteral("%(400,200,400,450);%(400,2000,400,450)");
    QString USRing = QStringLiteral("%(2000,4000,440,480)");
    // BongRing, Beep and SIT use the same text form as the country rings but belong to no country.
    QString BongRing = QStringLiteral("v=-7;%(100,0,941.0,1477.0);v=-7;>=2;+=.1;%(1400,0,350,440)");
    QString Beep = QStringLiteral("%(1000,0,640)");
    QString SIT = QStringLiteral("%(274,0,913.8);%(274,0,1370.6);%(380,0,1776.7)");
    // The six DefaultProvider fields form one group of settings for a single provider; TGateway
    // records keep their own values and do not read these.
    QString DefaultProvider = QStringLiteral("example.com");
    QString DefaultProviderUsername = QStringLiteral("joeuser");
    QString DefaultProviderPassword = QStringLiteral("quandary");
    QString DefaultProviderFromDomain = QStringLiteral("example.com");
    bool DefaultProviderRegister = false;
    QString DefaultProviderContact = QStringLiteral("5000");
    QString SIPTLSVersion = QStringLiteral("tlsv1,tlsv1.1,tlsv1.2");
    QString SIPTLSCiphers = QStringLiteral("ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH");
    bool InternalAuthCalls = true;
    // Ports are held as text, not integers, so they are kept exactly as entered.
    QString InternalSIPPort = QStringLiteral("5060");
    QString InternalTLSPort = QStringLiteral("5061");
    bool InternalSSLEnable = false;
    QString InternalSSLDir = QStringLiteral("$${base_dir}/conf/ssl");
    bool ExternalAuthCalls = false;
    QString ExternalSIPPort = QStringLiteral("5080");
    QString ExternalTLSPort = QStringLiteral("5081");
    bool ExternalSSLEnable = false;
    QString ExternalSSLDir = QStringLiteral("$${base_dir}/conf/ssl");
    QStringList XMLText;
};
