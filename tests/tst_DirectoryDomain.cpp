// The directory domain file and its record file.
#include "KxTest.h"

#include "core/DBInterface.h"
#include "store/Store.h"
#include "engine/DirectoryDomainXML.h"
#include "engine/kxVarsXML.h"

// m_dir lives as long as the test object, so every test function writes into the same folder.
class TestDirectoryDomain : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

    static QStringList expectedFor(const QString& d)
    {
        // The expected file is the shared header block followed by 30 template lines; the test's
        // total of 38 leaves the header 8 lines long.
        QStringList lines = Store::HeaderBlock();
        lines << R"(<include>)"
              << R"(  <!--the domain or ip (the right hand side of the @ in the addr-->)"
              << QStringLiteral(R"(  <domain name="%1">)").arg(d)
              << R"(    <params>)"
              << "      <param name=\"dial-string\" value=\"{^^:sip_invite_domain=${dialed_domain}:presence_id=${dialed_user}@${dialed_domain}}${sofia_contact(*/${dialed_user}@${dialed_domain})}\"/>"
              << R"(      <!-- These are required for Verto to function properly -->)"
              << R"(      <!-- <param name="jsonrpc-allowed-methods" value="verto"/> -->)"
              << R"(      <!-- <param name="jsonrpc-allowed-event-channels" value="demo,conference,presence"/> -->)"
              << R"(    </params>)"
              << ""
              << R"(    <variables>)"
              << R"(      <variable name="record_stereo" value="true"/>)"
              << R"(      <variable name="default_gateway" value="$${default_provider}"/>)"
              << R"(      <variable name="default_areacode" value="$${default_areacode}"/>)"
              << R"(      <variable name="transfer_fallback_extension" value="operator"/>)"
              << QStringLiteral(R"(      <variable name="user_context" value="%1"/>)").arg(d)
              << R"(    </variables>)"
              << ""
              << R"(    <groups>)"
              << QStringLiteral(R"(      <group name="%1">)").arg(d)
              << R"(        <users>)"
              << QStringLiteral("          <X-PRE-PROCESS cmd=\"include\" data=\"%1/*.xml\"/>").arg(d)
              << R"(        </users>)"
              << R"(      </group>)"
              << R"(      <!-- The call groups: the engine looks for groups only right here, so the)"
              << R"(           domain's folder is read a second time for their group elements. -->)"
              << QStringLiteral("      <X-PRE-PROCESS cmd=\"include\" data=\"%1/*.xml\"/>").arg(d)
              << R"(    </groups>)"
              << R"(  </domain>)"
              << R"(</include>)";
        return lines;
    }

private slots:
    // A temporary folder that could not be created would make every path below point nowhere.
    void init() { QVERIFY(m_dir.isValid()); }

    void defaultDomainFile()
    {
        TKesFSVarsXML vars;
        TDirectoryDomainXML dd(&vars, QStringLiteral("default"));
        // The directory subfolder does not yet exist, so GenerateXML has to create it for the file
        // to be read back.
        dd.GenerateXML(path("directory/default.xml"));
        const QStringList expected = expectedFor(QStringLiteral("default"));
        // 38 lines: the 8 header lines and the 30 of the template.
        QCOMPARE(expected.size(), 38);
        // Pins one header line so that a changed header block shows up here and not only as a
        // whole-file mismatch.
        QCOMPARE(expected.at(5), QStringLiteral("  https://kestrix.example.org support@kestrix.example.org"));
        KxTest::CompareLines(KxTest::ReadBytes(path("directory/default.xml")), expected);
        QCOMPARE(dd.XMLText, expected);
    }

    void domainValueIsEscaped()
    {
        // A domain with a quote, < and & must be escaped in all five places, attribute values and
        // include paths alike.
        TDirectoryDomainXML dd(nullptr, QStringLiteral("a\"b<c&d"));
        dd.GenerateXML(path("odd.xml"));
        KxTest::CompareLines(KxTest::ReadBytes(path("odd.xml")), expectedFor(QStringLiteral("a&quot;b&lt;c&amp;d")));
    }

    void recordFileRoundTrip()
    {
        TDirectoryDomainXML a(nullptr, QStringLiteral("office"));
        a.SaveToFile(path("office.ddm"));
        // The record file holds only the domain under [General], with CRLF line ends.
        QCOMPARE(KxTest::ReadBytes(path("office.ddm")), QByteArray("[General]\r\nDomain=office\r\n"));
        TDirectoryDomainXML b(nullptr, QStringLiteral("other"));
        // Loading replaces the domain the object was constructed with.
        b.LoadFromFile(path("office.ddm"));
        QCOMPARE(b.Domain, QStringLiteral("office"));
        TDirectoryDomainXML c(nullptr, QStringLiteral("kept"));
        // A missing file leaves the constructed domain as it was instead of clearing it.
        c.LoadFromFile(path("missing.ddm"));
        QCOMPARE(c.Domain, QStringLiteral("kept"));
    }

    // Whatever the record file says, loading the globals makes the file name
    // the database interface's domain.
    void loadGlobalsOverridesStoredDomain()
    {
        TDBInterface db(QStringLiteral("office"), nullptr);
        db.ControlBlock->WorkingDir = m_dir.path();
        KxTest::WriteBytes(path("directory/office.ddm"), "[General]\r\nDomain=elsewhere\r\n");
        // The record file says elsewhere, yet the domain stays the name the interface was made
        // with.
        db.LoadGlobals();
        QCOMPARE(db.DirectoryDomainXML->Domain, QStringLiteral("office"));
    }
};

KX_TEST_MAIN(TestDirectoryDomain)
#include "tst_DirectoryDomain.moc"
