// The credential-store entry against the real Secret Service of the test session.
#include <QCoreApplication>
#include <QtTest>

#include "settings/credential_store.h"

using namespace ravelstone;

class CredentialStoreTest final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void secretRoundTrips_data();
    void secretRoundTrips();
    void replaceAndRemove();
    void entriesAreSeparate();
    void lateAnswerIsHarmless();
    void lookupTellsNoEntryFromNoAnswer();

private:
    CredentialStore entry(const QString& suffix = QString()) const {
        return CredentialStore(service_, key_ + suffix);
    }
    QString service_;
    QString key_;
    int case_ = 0;
};

void CredentialStoreTest::init() {
    const qint64 pid = QCoreApplication::applicationPid();
    service_ = QStringLiteral("Ravelstone tests %1").arg(pid);
    key_ = QStringLiteral("Ravelstone tests %1/store/%2").arg(pid).arg(++case_);
    QVERIFY2(entry().remove(),
             "no credential store: run inside `dbus-run-session -- bash "
             "tools/in_test_session.sh build`");
}

void CredentialStoreTest::cleanup() {
    QVERIFY(entry().remove());
    QVERIFY(entry(QStringLiteral("-other")).remove());
}

void CredentialStoreTest::secretRoundTrips_data() {
    QTest::addColumn<QString>("secret");
    QTest::newRow("ASCII key") << QStringLiteral("sk-proj-AbC123_xyz-456");
    QTest::newRow("blanks kept") << QStringLiteral("  sk spaced  ");
    QTest::newRow("non-ASCII") << QStringLiteral("cl\u00e9-\u4e2d\u6587-\U0001F511");
    QTest::newRow("long") << QString(4000, QLatin1Char('k'));
}

void CredentialStoreTest::secretRoundTrips() {
    QFETCH(QString, secret);
    QVERIFY(!entry().read().has_value());
    QVERIFY(entry().write(secret));
    QCOMPARE(entry().read(), secret);
}

void CredentialStoreTest::replaceAndRemove() {
    QVERIFY(entry().write(QStringLiteral("first")));
    QVERIFY(entry().write(QStringLiteral("second")));
    QCOMPARE(entry().read(), QStringLiteral("second"));
    QVERIFY(entry().remove());
    QVERIFY(!entry().read().has_value());
    QVERIFY(entry().remove());  // removing what is not there is fine
    // An empty secret counts as no key.
    QVERIFY(entry().write(QString()));
    QVERIFY(!entry().read().has_value());
}

void CredentialStoreTest::entriesAreSeparate() {
    QVERIFY(entry().write(QStringLiteral("mine")));
    QVERIFY(!entry(QStringLiteral("-other")).read().has_value());
    QVERIFY(entry(QStringLiteral("-other")).write(QStringLiteral("theirs")));
    QVERIFY(entry().remove());
    QCOMPARE(entry(QStringLiteral("-other")).read(), QStringLiteral("theirs"));
    QVERIFY(!CredentialStore(service_ + QStringLiteral("-x"), key_).read().has_value());
}

// A store that answers after the wait gave up: the late answer reaches nothing that is gone, and
// the store serves the next calls as usual.
void CredentialStoreTest::lateAnswerIsHarmless() {
    QVERIFY(entry().write(QStringLiteral("patient")));
    const CredentialStore hasty(service_, key_, std::chrono::milliseconds(0));
    const std::optional<QString> quick = hasty.read();
    QVERIFY(!quick.has_value() || *quick == QStringLiteral("patient"));
    hasty.write(QStringLiteral("hasty"));
    QTest::qWait(300);  // let the abandoned jobs finish and delete themselves
    const std::optional<QString> now = entry().read();
    QVERIFY(now == QStringLiteral("patient") || now == QStringLiteral("hasty"));
    QVERIFY(entry().write(QStringLiteral("settled")));
    QCOMPARE(entry().read(), QStringLiteral("settled"));
}

// Only a store that answered can say there is no key; one that was not waited for says nothing.
void CredentialStoreTest::lookupTellsNoEntryFromNoAnswer() {
    using Outcome = CredentialRead::Outcome;
    QCOMPARE(entry().lookup().outcome, Outcome::NoEntry);
    QVERIFY(entry().write(QString()));
    QCOMPARE(entry().lookup().outcome, Outcome::NoEntry);
    QVERIFY(entry().write(QStringLiteral("held")));
    const CredentialRead found = entry().lookup();
    QCOMPARE(found.outcome, Outcome::Found);
    QCOMPARE(found.secret, QStringLiteral("held"));
    const CredentialRead unanswered =
        CredentialStore(service_, key_, std::chrono::milliseconds(0)).lookup();
    QCOMPARE(unanswered.outcome, Outcome::NoAnswer);
    QVERIFY(unanswered.secret.isEmpty());
    QTest::qWait(300);  // let the abandoned job finish
}

QTEST_GUILESS_MAIN(CredentialStoreTest)
#include "test_credential_store.moc"
