// HeldFlag: true only once its value has been true for the delay, false at once; an interrupted wait
// never fires; set up from QML (both properties before it decides), it does not start true.
#include "ui/components/held_flag.h"

#include <QSignalSpy>
#include <QTest>

using namespace zyn;

class TestHeldFlag : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withoutDelayItFollows()
    {
        HeldFlag flag;
        flag.setValue(true);
        QVERIFY(flag.held());
        flag.setValue(false);
        QVERIFY(!flag.held());
    }

    void withDelayItWaits()
    {
        HeldFlag flag;
        flag.setDelay(150);
        QSignalSpy changes(&flag, &HeldFlag::heldChanged);
        flag.setValue(true);
        QVERIFY(!flag.held());
        // Cut short, then again: only the wait that ran its course counts.
        flag.setValue(false);
        flag.setValue(true);
        QTRY_VERIFY(flag.held());
        QCOMPARE(changes.count(), 1);
        flag.setValue(false);
        QVERIFY(!flag.held());
        QCOMPARE(changes.count(), 2);
    }

    void madeFromQmlDecidesOnceComplete()
    {
        HeldFlag flag;
        flag.classBegin();
        flag.setValue(true); // QML may set the value before the delay
        flag.setDelay(150);
        flag.componentComplete();
        QVERIFY(!flag.held());
        QTRY_VERIFY(flag.held());
    }
};

QTEST_GUILESS_MAIN(TestHeldFlag)
#include "test_held_flag.moc"
