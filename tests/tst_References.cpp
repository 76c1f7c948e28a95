// References stay whole: a user, call group or trunk that something refers to
// cannot be deleted (the message names every reference), and a renamed trunk
// or call group is followed by the routes that name it, so the engine never
// meets a bridge to a user, group or gateway that does not exist.
#include "KxTest.h"

#include "core/DBInterface.h"
#include "records/CallGroup.h"
#include "records/CallGroupList.h"
#include "records/DPEExtensionNoVM.h"
#include "records/Gateway.h"
#include "records/InboundRoute.h"
#include "records/InboundRouteDest.h"
#include "records/InboundRouteList.h"
#include "records/OutboundRoute.h"
#include "records/OutboundRouteList.h"
#include "records/User.h"
#include "records/UserList.h"
#include "records/gatewaylist.h"
#include "store/KXGlobalsCB.h"
#include "store/KxError.h"

#include <QtTest>

class TestReferences : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<TDBInterface> m_db;

    QString w(const QString& rel) const { return m_work->path() + u'/' + rel; }

    static TKXInboundRouteDest* step(const QString& name, int type, const QString& dest, const QString& trunk = {})
    {
        auto* s = new TKXInboundRouteDest;
        s->Name = name;
        s->DestinationType = type;
        s->Destination = dest;
        s->Trunk = trunk;
        return s;
    }

    int userId(int ext) const
    {
        for (int i = 0; i < m_db->Users->Count(); ++i)
            if (m_db->Users->Items(i)->Extension == ext) return m_db->Users->Items(i)->Id;
        return -1;
    }

private slots:
    // Users 101-104; Sales holds 101; entry 201 rings 102; the route Main has
    // a mailbox step for 103, a group step for Sales and a mobile step through
    // the trunk "My Gradwell trunk", which the outbound route Out uses too.
    void init()
    {
        QFile::remove(TKXGlobalsCB::FilePath());
        m_work = std::make_unique<QTemporaryDir>();
        m_db = std::make_unique<TDBInterface>(QStringLiteral("office"), nullptr);
        m_db->ControlBlock->WorkingDir = m_work->path();
        TDBInterface& db = *m_db;
        for (int ext : {101, 102, 103, 104}) {
            auto* u = new TUser;
            u->SetDefaults(ext);
            db.AddUser(u);
        }
        db.SaveUsers();
        TDPEExtensionNoVM e;
        e.Name = QStringLiteral("Reception");
        e.NumberDialled = 201;
        e.ExtToRing = 102;
        db.SaveDPEExtensionNoVM(e);
        auto* g = new TKXCallGroup;
        g->Name = QStringLiteral("Sales");
        g->Members = {QStringLiteral("101")};
        db.AddCallGroup(g);
        db.SaveCallGroups();
        auto* t = new TGateway;
        t->ApplyTemplate(TGateway::gtGradwell);
        db.AddTrunk(t);
        db.SaveTrunks();
        auto* out = new TOutboundRoute;
        out->Name = QStringLiteral("Out");
        out->Trunk = t->Name;
        db.AddOutboundRoute(out);
        db.SaveOutboundRoutes();
        auto* r = new TInboundRoute;
        db.ResetInboundRoute(*r);
        r->Name = QStringLiteral("Main");
        r->DestinationNumber = QStringLiteral("300");
        db.AddInboundRouteDest(*r, step(QStringLiteral("Box"), irdMailbox, QStringLiteral("103")));
        db.AddInboundRouteDest(*r, step(QStringLiteral("Team"), irdGroup, QStringLiteral("Sales")));
        db.AddInboundRouteDest(*r, step(QStringLiteral("Cell"), irdMobile, QStringLiteral("07700900123"), t->Name));
        db.AddInboundRoute(r);
        db.SaveInboundRoutes();
    }

    void deleteIsRefusedWhileReferenced_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("reference"); // empty: the delete goes through
        QTest::newRow("user in a call group") << "user" << "101" << "call group \"Sales\"";
        QTest::newRow("user rung by an entry") << "user" << "102" << "dialplan entry 201";
        QTest::newRow("user's mailbox in a route") << "user" << "103" << "inbound route \"Main\", step \"Box\"";
        QTest::newRow("user without references") << "user" << "104" << "";
        QTest::newRow("group in a route") << "group" << "Sales" << "inbound route \"Main\", step \"Team\"";
        QTest::newRow("trunk of an outbound route") << "trunk" << "My Gradwell trunk" << "outbound route \"Out\"";
        QTest::newRow("trunk of a mobile step") << "trunk" << "My Gradwell trunk" << "inbound route \"Main\", step \"Cell\"";
    }
    void deleteIsRefusedWhileReferenced()
    {
        QFETCH(QString, kind);
        QFETCH(QString, key);
        QFETCH(QString, reference);
        QString message;
        try {
            if (kind == u"user") m_db->DeleteUser(userId(key.toInt()), true);
            else if (kind == u"group") m_db->DeleteCallGroup(m_db->FindCallGroupIdByName(key));
            else m_db->DeleteTrunk(key);
        } catch (const EKXError& e) {
            message = e.Message;
        }
        if (reference.isEmpty()) {
            QVERIFY2(message.isEmpty(), qPrintable(message));
            QVERIFY(!QFile::exists(w("directory/office/" + key + ".usr")));
            return;
        }
        QVERIFY2(message.contains(reference), qPrintable(message));
        // Nothing was removed.
        if (kind == u"user") {
            QVERIFY(userId(key.toInt()) >= 0);
            QVERIFY(QFile::exists(w("directory/office/" + key + ".usr")));
        } else if (kind == u"group") {
            QVERIFY(m_db->FindCallGroupIdByName(key) >= 0);
        } else {
            QVERIFY(m_db->FindTrunkIdByName(key) >= 0);
            QVERIFY(QFile::exists(w("sip_profiles/external/" + key + ".xml")));
        }
    }

    // A renamed trunk: the outbound route and the mobile step take the new
    // name and their files bridge to the new gateway at once.
    void trunkRenameIsCarried()
    {
        TGateway edited;
        edited.CopyFieldsFrom(*m_db->Gateways->Items(0));
        edited.Name = QStringLiteral("Gradwell main");
        m_db->UpdateTrunk(edited);
        QCOMPARE(m_db->OutboundRoutes->Items(0)->Trunk, QStringLiteral("Gradwell main"));
        QCOMPARE(m_db->InboundRoutes->Items(0)->Destinations.Items(2)->Trunk, QStringLiteral("Gradwell main"));
        QVERIFY(KxTest::ReadBytes(w("dialplan/office/Out.xml")).contains("sofia/gateway/Gradwell_main/$1"));
        const QByteArray main = KxTest::ReadBytes(w("dialplan/public/Main.xml"));
        QVERIFY(main.contains("sofia/gateway/Gradwell_main/07700900123"));
        QVERIFY(!main.contains("My_Gradwell_trunk"));
        QVERIFY(KxTest::ReadBytes(w("dialplan/public/Cell.ird")).contains("Trunk=Gradwell main"));
    }

    // A renamed call group: the group step follows.
    void callGroupRenameIsCarried()
    {
        TKXCallGroup edited;
        edited.Id = m_db->FindCallGroupIdByName(QStringLiteral("Sales"));
        edited.Name = QStringLiteral("Team A");
        edited.Members = {QStringLiteral("101")};
        m_db->UpdateCallGroup(edited.Id, edited);
        QCOMPARE(m_db->InboundRoutes->Items(0)->Destinations.Items(1)->Destination, QStringLiteral("Team A"));
        QVERIFY(KxTest::ReadBytes(w("dialplan/public/Main.xml")).contains("group/Team A@office"));
    }
};

KX_TEST_MAIN(TestReferences)
#include "tst_References.moc"
