// SPDX-License-Identifier: MIT
#include <QGraphicsView>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPointer>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QUdpSocket>

#include <memory>

#include "hanoi.h"
#include "hanoiinspector.h"

// The main window's own set-up, seen in the process. Its size and what
// it looks like are checked on the real window, from the X server's side.
class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void view();
    void plainTopLevelWindow();
    void metaObjectHasOnlyTheSlot();
    void destructionFreesSceneAndSocket();
};

void TestWindow::view()
{
    Hanoi window;
    const HanoiInspector board(window);
    QGraphicsView *view = board.view();
    QVERIFY(view);
    QCOMPARE(view->parentWidget(), &window);
    QCOMPARE(view->scene(), board.scene());
    // In the window's own coordinates. The view is a plain child at a fixed place rather than the
    // central widget, which is why plainTopLevelWindow() expects centralWidget() to be null.
    QCOMPARE(view->geometry(), QRect(10, 10, 470, 170));
    QCOMPARE(view->styleSheet(), QStringLiteral("background-color: #FFFFFF"));
    QCOMPARE(view->renderHints(), QPainter::Antialiasing | QPainter::TextAntialiasing);
    QVERIFY(view->transform().isIdentity());
    QCOMPARE(view->alignment(), Qt::AlignCenter);
}

void TestWindow::plainTopLevelWindow()
{
    Hanoi window;
    QVERIFY(window.isWindow());
    QCOMPARE(window.parentWidget(), nullptr);
    QCOMPARE(window.centralWidget(), nullptr);
    // menuWidget() and findChildren() only look. QMainWindow's menuBar() and statusBar() create
    // the bar when there is none, so calling them here would add the very thing being ruled out.
    QCOMPARE(window.menuWidget(), nullptr);
    QVERIFY(window.findChildren<QMenuBar *>().isEmpty());
    QVERIFY(window.findChildren<QToolBar *>().isEmpty());
    QVERIFY(window.findChildren<QStatusBar *>().isEmpty());
    QCOMPARE(window.windowTitle(), QString());
    QCOMPARE(window.styleSheet(), QString());
}

void TestWindow::metaObjectHasOnlyTheSlot()
{
    const QMetaObject *meta = &Hanoi::staticMetaObject;
    QCOMPARE(meta->className(), "Hanoi");
    QCOMPARE(meta->superClass(), &QMainWindow::staticMetaObject);
    // methodCount() includes inherited methods and methodOffset() is the index of the class's
    // first own one, so the difference counts what Hanoi itself adds. A new signal, slot or
    // invokable method there breaks this check.
    QCOMPARE(meta->methodCount() - meta->methodOffset(), 1);
    const QMetaMethod slot = meta->method(meta->methodOffset());
    QCOMPARE(slot.methodSignature(), QByteArray("processPendingDatagrams()"));
    QCOMPARE(slot.methodType(), QMetaMethod::Slot);
    QCOMPARE(slot.access(), QMetaMethod::Private);
    QCOMPARE(slot.returnType(), int(QMetaType::Void));
    // A count equal to its offset means that the class adds none of that kind to what it inherits.
    QCOMPARE(meta->propertyCount(), meta->propertyOffset());
    QCOMPARE(meta->enumeratorCount(), meta->enumeratorOffset());
    QCOMPARE(meta->classInfoCount(), meta->classInfoOffset());
    QCOMPARE(meta->constructorCount(), 0);
}

void TestWindow::destructionFreesSceneAndSocket()
{
    auto window = std::make_unique<Hanoi>();
    const HanoiInspector board(*window);
    // A QPointer turns null when its object is destroyed, so the checks after the reset can tell
    // without touching freed memory. The pointers have to be taken while the window still exists.
    QPointer<QGraphicsScene> scene = board.scene();
    QPointer<QGraphicsView> view = board.view();
    QPointer<QUdpSocket> socket = board.socket();
    QVERIFY(scene);
    QVERIFY(view);
    window.reset();
    QVERIFY(!scene);
    QVERIFY(!view);
    QVERIFY(!socket);
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
