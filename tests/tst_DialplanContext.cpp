// The default dialplan context: settings, record file and the generated file.
#include "KxTest.h"

#include "core/DBInterface.h"
#include "store/Store.h"
#include "engine/DialplanDomainXML.h"
#include "engine/kxVarsXML.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

// Qt test class whose private slots run one by one as test functions. They share a single
// temporary directory for the whole run, so files written by one test stay on disk for the later
// ones.
class TestDialplanContext : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Resolves a name inside the shared temporary directory. Names may include a subfolder, as in
    // "dialplan/ctx.xml".
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Generates the context and returns its lines as read back from disk
    // (after checking every line ends in CR LF).
    QStringList generate(TDialplanDomainXML& dp)
    {
        // Every test that generates a context writes it to this same file, so each run overwrites
        // the previous one's output.
        const QString file = path("dialplan/ctx.xml");
        dp.GenerateXML(file);
        const QByteArray bytes = KxTest::ReadBytes(file);
        // The comparison runs inside an immediately invoked lambda that returns void. Whatever
        // CompareLines does on a mismatch, generate still goes on to return the lines, so the
        // caller's own checks also run.
        [&] { KxTest::CompareLines(bytes, dp.XMLText); }();
        // Returns the in-memory lines rather than reparsing the file. The comparison above ties
        // the two together.
        return dp.XMLText;
    }

    // The lines from the one that equals `first` up to the next "    </extension>".
    static QStringList block(const QStringList& lines, const QString& first)
    {
        // Searches for the whole line, leading spaces included, so a header indented differently
        // counts as absent.
        const int from = lines.indexOf(first);
        // An absent header gives a one-line list naming it. QCOMPARE then prints which block was
        // missing instead of just reporting an empty result.
        if (from < 0) return {QStringLiteral("missing: ") + first};
        // The search for the closing tag starts at the header, so it finds that extension's own
        // close. For example, with the header at index 10 and the close at 16, mid(10, 7) returns
        // all seven lines inclusive.
        const int to = lines.indexOf(QStringLiteral("    </extension>"), from);
        return lines.mid(from, to - from + 1);
    }

    // The names of the extensions the engine sees (commented samples are not
    // elements), or the parser's error.
    static QStringList extensionNames(const QStringList& lines, QString* error)
    {
        // Joining with CR LF rebuilds the text as written to disk, so the parser sees the same
        // line breaks as the file.
        QXmlStreamReader xml(lines.join(QStringLiteral("\r\n")));
        QStringList names;
        // Comments are not elements, so extensions inside commented samples are skipped. Repeated
        // names are kept in document order; this is why "park" and "unpark" each appear twice in
        // the expected list.
        while (!xml.atEnd()) {
            xml.readNext();
            // An extension without a name attribute adds an empty string rather than being
            // dropped.
            if (xml.isStartElement() && xml.name() == QLatin1String("extension"))
                names << xml.attributes().value(QLatin1String("name")).toString();
        }
        // The error is only written when parsing failed, so callers pass in an empty QString and
        // test it for emptiness afterwards.
        if (xml.hasError()) *error = xml.errorString() + QStringLiteral(" at line ") + QString::number(xml.lineNumber());
        return names;
    }

private slots:
    // QtTest calls init before every test function. Each test therefore starts by checking that
    // the temporary directory was really created.
    void init() { QVERIFY(m_dir.isValid()); }

    // Generates the context from default settings and pins every setting-dependent block line for
    // line.
    void settingDependentBlocksWithDefaults()
    {
        // The vars object keeps its defaults, which yield the "${US-ring}" ringback checked
        // further down.
        TKesFSVarsXML vars;
        TDialplanDomainXML dp(&vars);
        dp.ContextName = QStringLiteral("default");
        dp.Domain = QStringLiteral("default");
        const QStringList x = generate(dp);

        // The expected head is the shared header plus three lines. Since 11 lines are compared,
        // the header must be exactly 8 lines long (8 + 3 = 11).
        QStringList head = Store::HeaderBlock();
        head << "<include>" << R"~(  <context name="default">)~" << "";
        QCOMPARE(x.mid(0, 11), head);
        // The file ends with an empty line and then the two closing tags, with nothing after them.
        QCOMPARE(x.mid(x.size() - 3), QStringList({"", "  </context>", "</include>"}));

        // The default code "*8" appears in the expression as "\*8", so the star is a literal and
        // not a quantifier.
        QCOMPARE(block(x, R"~(    <extension name="group-intercept">)~"), QStringList({
            R"~(    <extension name="group-intercept">)~",
            R"~(      <condition field="destination_number" expression="^\*8$">)~",
            R"~(        <action application="answer"/>)~",
            R"~(        <action application="intercept" data="${hash(select/${domain_name}-last_dial/${call_group})}"/>)~",
            R"~(        <action application="sleep" data="2000"/>)~",
            R"~(      </condition>)~",
            R"~(    </extension>)~"}));
        // Redial matches either the word "redial" or the escaped star code, as alternatives of a
        // single group.
        QCOMPARE(block(x, R"~(    <extension name="redial">)~"), QStringList({
            R"~(    <extension name="redial">)~",
            R"~(      <condition field="destination_number" expression="^(redial|\*870)$">)~",
            R"~(        <action application="transfer" data="${hash(select/${domain_name}-last_dial/${caller_id_number})}"/>)~",
            R"~(      </condition>)~",
            R"~(    </extension>)~"}));
        // The digits captured by "(\d+)" become $1 and are transferred into the default context.
        QCOMPARE(block(x, R"~(    <extension name="call_privacy">)~"), QStringList({
            R"~(    <extension name="call_privacy">)~",
            R"~(      <condition field="destination_number" expression="^\*67(\d+)$">)~",
            R"~(        <action application="privacy" data="full"/>)~",
            R"~(        <action application="set" data="sip_h_Privacy=id"/>)~",
            R"~(        <action application="set" data="privacy=yes"/>)~",
            R"~(        <action application="transfer" data="$1 XML default"/>)~",
            R"~(      </condition>)~",
            R"~(    </extension>)~"}));
        QCOMPARE(block(x, R"~(    <extension name="call_return">)~"), QStringList({
            R"~(    <extension name="call_return">)~",
            R"~(      <condition field="destination_number" expression="^\*69$|^869$|^lcr$">)~",
            R"~(        <action application="transfer" data="${hash(select/${domain_name}-call_return/${caller_id_number})}"/>)~",
            R"~(      </condition>)~",
            R"~(    </extension>)~"}));
        // The delete and add blocks differ only in the group operation and the tone frequency: 320
        // for delete, 640 for add.
        QCOMPARE(block(x, R"~(    <extension name="del-group">)~"), QStringList({
            R"~(    <extension name="del-group">)~",
            R"~(      <condition field="destination_number" expression="^\*80(\d{2})$">)~",
            R"~(        <action application="answer"/>)~",
            R"~(        <action application="group" data="delete:$1@${domain_name}:${sofia_contact(${sip_from_user}@${domain_name})}"/>)~",
            R"~(        <action application="gentones" data="%(1000, 0, 320)"/>)~",
            R"~(      </condition>)~",
            R"~(    </extension>)~"}));
        QCOMPARE(block(x, R"~(    <extension name="add-group">)~"), QStringList({
            R"~(    <extension name="add-group">)~",
            R"~(      <condition field="destination_number" expression="^\*81(\d{2})$">)~",
            R"~(        <action application="answer"/>)~",
            R"~(        <action application="group" data="insert:$1@${domain_name}:${sofia_contact(${sip_from_user}@${domain_name})}"/>)~",
            R"~(        <action application="gentones" data="%(1000, 0, 640)"/>)~",
            R"~(      </condition>)~",
            R"~(    </extension>)~"}));
        QCOMPARE(block(x, R"~(    <extension name="call-group-simo">)~"), QStringList({
            R"~(    <extension name="call-group-simo">)~",
            R"~(      <condition field="destination_number" expression="^\*82(\d{2})$">)~",
            R"~(        <action application="bridge" data="{leg_timeout=15,ignore_early_media=true}${group(call:$1@${domain_name})}"/>)~",
            R"~(      </condition>)~",
            R"~(    </extension>)~"}));
        QCOMPARE(block(x, R"~(    <extension name="call-group-order">)~"), QStringList({
            R"~(    <extension name="call-group-order">)~",
            R"~(      <condition field="destination_number" expression="^\*83(\d{2})$">)~",
            R"~(        <action application="bridge" data="{leg_timeout=15,ignore_early_media=true}${group(call:$1@${domain_name}:order)}"/>)~",
            R"~(      </condition>)~",
            R"~(    </extension>)~"}));
        // The voicemail box number must be 2 to 7 digits long. It is captured, then both set and
        // exported before voicemail runs.
        QCOMPARE(block(x, R"~(    <extension name="send_to_voicemail">)~"), QStringList({
            R"~(    <extension name="send_to_voicemail">)~",
            R"~(      <condition field="destination_number" expression="^\*99(\d{2,7})$">)~",
            R"~(        <action application="answer"/>)~",
            R"~(        <action application="sleep" data="1000"/>)~",
            R"~(        <action application="set" data="dialed_extension=$1"/>)~",
            R"~(        <action application="export" data="dialed_extension=$1"/>)~",
            R"~(        <action application="voicemail" data="default ${domain_name} ${dialed_extension}"/>)~",
            R"~(      </condition>)~",
            R"~(    </extension>)~"}));
        // This block is located by the comment line that precedes it, so the comment is pinned as
        // part of the block.
        QCOMPARE(block(x, R"~(    <!-- voicemail main extension -->)~"), QStringList({
            R"~(    <!-- voicemail main extension -->)~",
            R"~(    <extension name="vmain1">)~",
            R"~(      <condition field="destination_number" expression="^vmain1$|^\*97$|^\*4000$">)~",
            R"~(        <action application="answer"/>)~",
            R"~(        <action application="sleep" data="1000"/>)~",
            R"~(        <action application="voicemail" data="check default ${domain_name}"/>)~",
            R"~(      </condition>)~",
            R"~(    </extension>)~"}));
        // Unlike vmain1, this mailbox check passes the caller's own user as the box.
        QCOMPARE(block(x, R"~(    <!-- voicemail main2 extension -->)~"), QStringList({
            R"~(    <!-- voicemail main2 extension -->)~",
            R"~(    <extension name="vmain2">)~",
            R"~(      <condition field="destination_number" expression="^vmain2$|^\*98$">)~",
            R"~(        <action application="answer"/>)~",
            R"~(        <action application="sleep" data="1000"/>)~",
            R"~(        <action application="voicemail" data="check default ${domain_name} ${sip_from_user}"/>)~",
            R"~(      </condition>)~",
            R"~(    </extension>)~"}));
        QCOMPARE(block(x, R"~(    <extension name="echo">)~"), QStringList({
            R"~(    <extension name="echo">)~",
            R"~(      <condition field="destination_number" expression="^\*9196$">)~",
            R"~(        <action application="answer"/>)~",
            R"~(        <action application="echo"/>)~",
            R"~(      </condition>)~",
            R"~(    </extension>)~"}));

        // Local_Extension has 34 lines, checked in pieces: indices 0–13, 14–24, 25, 26 by prefix
        // only, and 27–33. That is 14 + 11 + 1 + 1 + 7 = 34.
        const QStringList local = block(x, R"~(    <extension name="Local_Extension">)~");
        QCOMPARE(local.size(), 34);
        QCOMPARE(local.mid(0, 14), QStringList({
            R"~(    <extension name="Local_Extension">)~",
            R"~(      <condition field="destination_number" expression="(^\d{2,7}$)">)~",
            R"~(        <action application="set" data="dialed_extension=$1"/>)~",
            R"~(        <action application="export" data="dialed_extension=$1"/>)~",
            R"~(        <action application="limit" data="hash ${domain_name} $1 ${limit_max} ${limit_destination}"/>)~",
            R"~(        <!-- bind_meta_app can have these args <key> [a|b|ab] [a|b|o|s] <app> -->)~",
            R"~(        <action application="bind_meta_app" data="1 b s execute_extension::dx XML features"/>)~",
            R"~(        <action application="bind_meta_app" data="2 b s record_session::$${recordings_dir}/archive/${strftime(%Y)}/${strftime(%b)}/${strftime(%d)}/${uuid}.wav"/>)~",
            R"~(        <action application="bind_meta_app" data="3 b s execute_extension::cf XML features"/>)~",
            R"~(        <action application="bind_meta_app" data="4 b s execute_extension::att_xfer XML features"/>)~",
            R"~(        <action application="set" data="ringback=${US-ring}"/>)~",
            R"~(        <action application="set" data="transfer_ringback=$${hold_music}"/>)~",
            R"~(        <action application="set" data="call_timeout=15"/>)~",
            R"~(        <!-- <action application="set" data="sip_exclude_contact=${network_addr}"/> -->)~"}));
        QCOMPARE(local.mid(14, 11), QStringList({
            R"~(        <action application="set" data="hangup_after_bridge=true"/>)~",
            R"~(        <!--<action application="set"  data="continue_on_fail=NORMAL_TEMPORARY_FAILURE,USER_BUSY,NO_ANSWER,TIMEOUT,NO_ROUTE_DESTINATION"/> -->)~",
            R"~(        <action application="set" data="continue_on_fail=true"/>)~",
            R"~(        <action application="hash" data="insert/${domain_name}-call_return/${dialed_extension}/${caller_id_number}"/>)~",
            R"~(        <action application="hash" data="insert/${domain_name}-last_dial_ext/${dialed_extension}/${uuid}"/>)~",
            R"~(        <action application="set" data="called_party_call_group=${user_data(${dialed_extension}@${domain_name} var call_group)}"/>)~",
            R"~(        <!--<action application="export" data="nolocal:sip_secure_media=${user_data(${dialed_extension}@${domain_name} var sip_secure_media)}"/>-->)~",
            R"~(        <action application="hash" data="insert/${domain_name}-last_dial/${called_party_call_group}/${uuid}"/>)~",
            R"~(        <!-- standard method -->)~",
            R"~(        <!--<action application="bridge" data="user/${dialed_extension}@${domain_name}"/> -->)~",
            R"~(        <!-- sofia contact -->)~"}));
        // Only the start of the number-alias comment is fixed, so the rest of that line may change
        // without breaking this test.
        QVERIFY(local.at(26).startsWith(QStringLiteral("        <!-- number-alias")));
        QCOMPARE(local.mid(25, 1), QStringList({
            R"~(        <!--<action application="bridge" data="${sofia_contact(${dialed_extension}@${domain_name})}"/>-->)~"}));
        // The live bridge resolves the dialed number through the user's "id" attribute. If the
        // bridge fails, the call falls through to answer and voicemail.
        QCOMPARE(local.mid(27), QStringList({
            R"~(        <action application="bridge" data="user/${user_data(${destination_number}@${domain_name} attr id)}@${domain_name}"/>)~",
            R"~(        <action application="answer"/>)~",
            R"~(        <action application="sleep" data="1000"/>)~",
            R"~(        <!--<action application="bridge" data="loopback/app=voicemail:default ${domain_name} ${dialed_extension}"/>-->)~",
            R"~(        <action application="voicemail" data="default ${domain_name} ${dialed_extension}"/>)~",
            R"~(      </condition>)~",
            R"~(    </extension>)~"}));
        // The five-line comment stands right before the block, and one empty
        // line follows every setting-dependent block.
        const int at = x.indexOf(local.first());
        // Both offsets count back from Local_Extension in the full list. Index at-5 opens the
        // comment and at-1 closes it.
        QCOMPARE(x.at(at - 5), QStringLiteral("    <!--"));
        QCOMPARE(x.at(at - 1), QStringLiteral("    -->"));
        // The close is searched for starting at each header, so the line checked is the one after
        // that extension's own close. For vmain2, the header is the extension line rather than its
        // preceding comment.
        for (const QString& first : {"    <extension name=\"group-intercept\">", "    <extension name=\"echo\">",
                                     "    <extension name=\"Local_Extension\">", "    <extension name=\"vmain2\">"})
            QCOMPARE(x.at(x.indexOf(QStringLiteral("    </extension>"), x.indexOf(first)) + 1), QString());
    }

    // Loads a record file that changes some settings and checks that each new value shows up on
    // the line that uses it.
    void changedSettingsReachTheirLines()
    {
        TKesFSVarsXML vars;
        // The country code becomes part of the ringback variable, as in "${uk-ring}".
        vars.DefaultCountry = QStringLiteral("uk");
        // The file holds only some of the keys. VMain1 deliberately contains a quote, a less-than
        // sign and an ampersand, to test both regex and XML escaping.
        KxTest::WriteBytes(path("default.dpd"),
                           "[General]\r\nLocalExtension=d{3,4}\r\nCallTimeout=25\r\nEcho=9196\r\nRedial=#5\r\n"
                           "VMain1=*9\"<&\r\nCallPrivacy=*67\r\n");
        TDialplanDomainXML dp(&vars);
        dp.LoadFromFile(path("default.dpd"));
        // CallTimeout is parsed as a number from "25".
        QCOMPARE(dp.CallTimeout, 25);
        QCOMPARE(dp.GroupIntercept, QStringLiteral("*8")); // missing keys keep the defaults
        const QStringList x = generate(dp);
        // On a miss, the lambda records a failure whose message is the missing line itself, so the
        // output names it. The false it returns then makes QVERIFY stop the test.
        auto has = [&](const char* line) {
            if (!x.contains(QString::fromUtf8(line))) QTest::qFail(line, __FILE__, __LINE__);
            return x.contains(QString::fromUtf8(line));
        };
        // The value "d{3,4}" gains its backslash the same way the default "d{2,7}" does.
        QVERIFY(has(R"~(      <condition field="destination_number" expression="(^\d{3,4}$)">)~"));
        QVERIFY(has(R"~(        <action application="set" data="ringback=${uk-ring}"/>)~"));
        QVERIFY(has(R"~(        <action application="set" data="call_timeout=25"/>)~"));
        // A code that starts with a digit stays a literal number (a backslash
        // would make "\9" a back reference); symbols are taken literally.
        QVERIFY(has(R"~(      <condition field="destination_number" expression="^9196$">)~"));
        // "#5" is escaped to "\#5" while the word "redial" stays unchanged beside it.
        QVERIFY(has(R"~(      <condition field="destination_number" expression="^(redial|\#5)$">)~"));
        // The code "*9"<&" is first regex-quoted, giving a backslash before each symbol. Then the
        // XML escaping turns the symbols into entities. The untouched "\*4000" alternative is
        // kept.
        QVERIFY(has(R"~(      <condition field="destination_number" expression="^vmain1$|^\*9\&quot;\&lt;\&amp;$|^\*4000$">)~"));
        QString error;
        // Parsing the whole output proves that the quote, less-than and ampersand did not break
        // well-formedness.
        extensionNames(x, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // Each row pairs a raw feature code with the quoted pattern text that QuoteFeatureCode is
    // expected to return.
    void quoteFeatureCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("quoted");
        // A star is escaped wherever it appears, including at the start.
        QTest::newRow("star code") << "*870" << R"~(\*870)~";
        // Digits are never escaped. This keeps a leading digit from turning into a back reference
        // after a backslash.
        QTest::newRow("digits only") << "870" << "870";
        QTest::newRow("hash and star") << "#*1" << R"~(\#\*1)~";
        QTest::newRow("letters") << "vm" << "vm";
        // Plus, dot and both parentheses each get a backslash, so none of them acts as a regex
        // operator.
        QTest::newRow("regex characters") << "+1.(2)" << R"~(\+1\.\(2\))~";
        // An empty code quotes to empty, and the anchored pattern "^$" then matches only the empty
        // string.
        QTest::newRow("empty") << "" << "";
    }
    void quoteFeatureCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, quoted);
        QCOMPARE(TDialplanDomainXML::QuoteFeatureCode(code), quoted);
        // Besides the exact text, the quoted code must compile as an anchored regex and match the
        // raw code. For example, "^\+1\.\(2\)$" matches "+1.(2)" literally.
        QRegularExpression re(QStringLiteral("^") + quoted + QStringLiteral("$"));
        QVERIFY(re.isValid());
        QVERIFY(re.match(code).hasMatch());
    }

    // The file is well-formed, the engine sees exactly the sample extensions
    // in their order, and only the live include lines carry the preprocessor
    // directive: the commented sample in the trailer must not pull the default
    // folder in a second time.
    void includesAndStructure_data()
    {
        // Each row gives a domain and the exact list of live include directives expected for it,
        // in order.
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QStringList>("includes");
        const QString def = QStringLiteral("    <X-PRE-PROCESS cmd=\"include\" data=\"default/*.xml\"/>");
        // The default domain includes only its own folder, once.
        QTest::newRow("default") << "default" << QStringList{def};
        QTest::newRow("office") << "office" << QStringList{def, "    <X-PRE-PROCESS cmd=\"include\" data=\"office/*.xml\"/>"};
        // A dotted address is used unchanged as the folder name in the include path.
        QTest::newRow("address") << "192.0.2.7" << QStringList{def, "    <X-PRE-PROCESS cmd=\"include\" data=\"192.0.2.7/*.xml\"/>"};
    }
    void includesAndStructure()
    {
        QFETCH(QString, domain);
        QFETCH(QStringList, includes);
        TKesFSVarsXML vars;
        TDialplanDomainXML dp(&vars);
        dp.Domain = domain;
        // Domain and context name are set to the same value, so the context check at the end can
        // use the domain.
        dp.ContextName = domain;
        const QStringList x = generate(dp);

        QStringList directives;
        // The case-insensitive match catches any live directive whatever its case. The trailer's
        // sample is written "X-PRE- PROCESS", with a space, so it is not collected.
        for (const QString& l : x)
            if (l.contains(QLatin1String("x-pre-process"), Qt::CaseInsensitive)) directives << l;
        QCOMPARE(directives, includes);
        // right after send_to_voicemail and before the sample groups
        const int inc = x.indexOf(includes.first());
        QCOMPARE(x.at(inc - 2), QStringLiteral("    </extension>"));
        // An empty line follows the last include. For "office", which has two includes, that is
        // index inc + 2.
        QCOMPARE(x.at(inc + includes.size()), QString());
        int next = inc;
        while (next < x.size() && !x.at(next).startsWith(QLatin1String("    <extension "))) ++next;
        QVERIFY(next < x.size() && x.at(next).contains(QLatin1String("group_dial_sales")));
        // the trailer keeps the sample readable as a comment
        QVERIFY(x.contains("        <!--<X-PRE- PROCESS cmd=\"include\" data=\"default/*.xml\"/>-->"));

        QString error;
        // The order of names matters because QCOMPARE compares the lists position by position.
        const QStringList names = extensionNames(x, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QStringList expected = {
            "unloop", "call_direction", "domain_name", "group-intercept", "redial", "global", "snom-demo-2", "snom-demo-1",
            "call_privacy", "call_return", "del-group", "add-group", "call-group-simo", "call-group-order",
            "intercept-ext", "Local_Extension_Skinny", "send_to_voicemail", "group_dial_sales",
            "group_dial_support", "group_dial_billing", "operator", "vmain", "vmain1", "vmain2", "sip_uri",
            "nb_conferences", "wb_conferences", "uwb_conferences", "cdquality_conferences",
            "freeswitch_public_conf_via_sip", "ivr_demo", "dynamic_conference", "rtp_multicast_page",
            "parking_slots", "valet_park_in", "valet_park_out", "park", "unpark", "park", "unpark", "wait",
            "fax_receive", "fax_transmit", "ringback_180", "ringback_183_uk_ring", "ringback_183_music_ring",
            "ringback_post_answer_uk_ring", "ringback_post_answer_music", "ClueCon", "show_info",
            "video_record", "video_playback", "delay_echo", "echo", "milliwatt", "tone_stream",
            "zrtp_enrollement", "hold_music", "Local_Extension"};
        QCOMPARE(names, expected);
        QVERIFY(x.contains(QStringLiteral("  <context name=\"%1\">").arg(domain)));
    }

    // Uses domain and context names that contain XML special characters, with no vars object at
    // all.
    void escapedDomainAndContext()
    {
        // Even with a null vars pointer, generation succeeds and the ringback falls back to
        // "${US-ring}", as checked below.
        TDialplanDomainXML dp(nullptr);
        dp.Domain = QStringLiteral("a&b");
        dp.ContextName = QStringLiteral("a\"<b");
        const QStringList x = generate(dp);
        // Inside the context name attribute, the quote and less-than become entities.
        QVERIFY(x.contains(R"~(  <context name="a&quot;&lt;b">)~"));
        // The ampersand in the domain is escaped inside the include path.
        QVERIFY(x.contains("    <X-PRE-PROCESS cmd=\"include\" data=\"a&amp;b/*.xml\"/>"));
        QVERIFY(x.contains(R"~(        <action application="set" data="ringback=${US-ring}"/>)~"));
        QString error;
        extensionNames(x, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // Saves a record file, pins its exact bytes, then loads it back into a new object.
    void recordFileKeyOrderAndRoundTrip()
    {
        TDialplanDomainXML a(nullptr);
        a.ContextName = QStringLiteral("office");
        a.CallTimeout = 40;
        a.Echo = QStringLiteral("*1234");
        // Only the changed fields differ from the defaults in the saved file.
        a.SaveToFile(path("office.dpd"));
        // Every key is written, CR LF ends each line and the order is fixed. AddGroup and DelGroup
        // follow ContextName, so the keys are not in alphabetical order. No Domain key is written.
        const QByteArray expected =
            "[General]\r\nCallGroupOrder=*83\r\nCallGroupSimo=*82\r\nCallPrivacy=*67\r\nCallReturn=*69\r\n"
            "CallTimeout=40\r\nContextName=office\r\nAddGroup=*81\r\nDelGroup=*80\r\nEcho=*1234\r\n"
            "GroupIntercept=*8\r\nLocalExtension=d{2,7}\r\nRedial=*870\r\nSendToVoicemail=*99\r\n"
            "VMain1=*97\r\nVMain2=*98\r\n";
        QCOMPARE(KxTest::ReadBytes(path("office.dpd")), expected);
        TDialplanDomainXML b(nullptr);
        // The round trip restores the changed number, the feature code and the context name.
        b.LoadFromFile(path("office.dpd"));
        QCOMPARE(b.CallTimeout, 40);
        QCOMPARE(b.Echo, QStringLiteral("*1234"));
        QCOMPARE(b.ContextName, QStringLiteral("office"));
        KxTest::WriteBytes(path("bad.dpd"), "[General]\r\nCallTimeout=soon\r\n");
        b.LoadFromFile(path("bad.dpd"));
        // The bad file is loaded into b, which already holds 40 from the round trip. That is why
        // 40 is expected here, not the default 15.
        QCOMPARE(b.CallTimeout, 40); // not a number: the current value stays
    }

    // After loading the globals the context is named after the domain,
    // whatever the record file holds, and it includes the domain's folder.
    void loadGlobalsNamesContextAfterDomain()
    {
        // Builds the database interface for the domain "office". Its working directory is pointed
        // at the temporary folder, so LoadGlobals reads dialplan/office.dpd from there.
        TDBInterface db(QStringLiteral("office"), nullptr);
        db.ControlBlock->WorkingDir = m_dir.path();
        // The record file names a different context. The assertions below show that LoadGlobals
        // overrides it with the domain while still applying CallTimeout from the file.
        KxTest::WriteBytes(path("dialplan/office.dpd"), "[General]\r\nContextName=elsewhere\r\nCallTimeout=20\r\n");
        db.LoadGlobals();
        QCOMPARE(db.DialplanDomainXML->ContextName, QStringLiteral("office"));
        QCOMPARE(db.DialplanDomainXML->Domain, QStringLiteral("office"));
        QCOMPARE(db.DialplanDomainXML->CallTimeout, 20);
        // Generates into the temporary folder and checks the in-memory lines, which carry the
        // domain's context name and include folder.
        db.DialplanDomainXML->GenerateXML(path("dialplan/office.xml"));
        const QStringList x = db.DialplanDomainXML->XMLText;
        QVERIFY(x.contains(R"~(  <context name="office">)~"));
        QVERIFY(x.contains("    <X-PRE-PROCESS cmd=\"include\" data=\"office/*.xml\"/>"));
    }
};

KX_TEST_MAIN(TestDialplanContext)
#include "tst_DialplanContext.moc"
