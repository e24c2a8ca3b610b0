// SPDX-License-Identifier: MIT
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTest>

#include <memory>

#include "boardgeometry.h"
#include "hanoi.h"
#include "hanoiinspector.h"

// What the scene holds and where the layout pass puts the disks.
class TestScene : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and before each of its data rows, so a case always begins
    // with a new window holding seven disks and no moves left over from the one before.
    void init();
    void cleanup();

    void startingItems();
    void restartReplacesItems_data();
    void restartReplacesItems();
    void startingTranslations();
    void movesPlaceDisks_data();
    void movesPlaceDisks();
    void refusedMoveRepaintsUnchangedBoard();
    void layoutPassIsRepeatable();

private:
    // Bottom-most item first. The scene owns the items, and a disk's pointer is good only until
    // the next Init() or the end of the window, so fetch the list again after either.
    QList<QGraphicsRectItem *> itemsInStackingOrder() const;
    // Where the layout pass must put every disk, from the peg sequences.
    void verifyPlacement() const;

    std::unique_ptr<Hanoi> window;
};

void TestScene::init()
{
    window = std::make_unique<Hanoi>();
}

void TestScene::cleanup()
{
    window.reset();
}

QList<QGraphicsRectItem *> TestScene::itemsInStackingOrder() const
{
    QList<QGraphicsRectItem *> rects;
    // Items of equal z value come in the order they were added: the plate, the three pegs, then
    // disk i at index 4 + i. The cast gives null for an item that is not a rectangle, so
    // startingItems() looks for nulls before it dereferences anything.
    for (QGraphicsItem *item : HanoiInspector(*window).scene()->items(Qt::AscendingOrder))
        rects.append(qgraphicsitem_cast<QGraphicsRectItem *>(item));
    return rects;
}

// A failed check returns from this helper only: the test is marked as failed, but its caller
// carries on with the next statement.
void TestScene::verifyPlacement() const
{
    // Centred on its peg's axis, resting on the plate or on the disk
    // below, placed by a translation alone.
    const HanoiInspector board(*window);
    for (int p = 0; p < 3; ++p) {
        const QList<int> disks = board.peg(p);
        double floor = 0; // the plate's top edge
        for (int k = 0; k < disks.size(); ++k) {
            const QString where = QStringLiteral("disk %1 on peg %2").arg(disks[k]).arg(p);
            const Piece &piece = board.piece(disks[k]);
            // The rectangles have negative heights, so they are normalized before their edges are
            // read: (0, 0, 140, -18) moved by (-220, 0) has its top at -18 and its bottom at 0.
            const QRectF covered = piece.item->mapRectToScene(piece.item->rect()).normalized();
            // Horizontal values get a tolerance because widths such as 320/7 have no exact double;
            // the vertical edges are compared exactly.
            QVERIFY2(qAbs(covered.center().x() - BoardGeometry::pegAxis(p)) < 1e-9, qPrintable(where));
            QVERIFY2(covered.bottom() == floor, qPrintable(where));
            QVERIFY2(qAbs(covered.width() - piece.width) < 1e-9, qPrintable(where));
            QVERIFY2(covered.height() == board.diskHeight(), qPrintable(where));
            // The transform types are ordered, so this admits the identity and a pure translation
            // but no scaling, rotation or shear.
            QVERIFY2(piece.item->transform().type() <= QTransform::TxTranslate, qPrintable(where));
            QCOMPARE(piece.item->pos(), QPointF());
            // The scene's y axis points down, so a stack grows towards negative values: with disks
            // 18 high the floor goes 0, -18, -36 and so on.
            floor = covered.top();
        }
    }
}

void TestScene::startingItems()
{
    const QList<QGraphicsRectItem *> items = itemsInStackingOrder();
    // One plate, three pegs and the seven starting disks.
    QCOMPARE(items.size(), 11);
    QVERIFY(!items.contains(nullptr));

    // Pegs and disks keep the negative height they were made with.
    const QList<QRectF> fixed{ { -225, 0, 450, 10 },
                               { -5, 0, 10, -140 },
                               { -155, 0, 10, -140 },
                               { 145, 0, 10, -140 } };
    const HanoiInspector board(*window);
    for (int i = 0; i < items.size(); ++i) {
        const QGraphicsRectItem *item = items[i];
        // The first four items are matched with the table above by position: the plate, then the
        // pegs with their axes at 0, -150 and 150. The middle peg is therefore added before peg 0,
        // whose axis is at -150.
        const bool disk = i >= 4;
        QCOMPARE(item->rect(),
                 disk ? QRectF(0, 0, board.piece(i - 4).width, -18) : fixed[i]);
        if (disk)
            QCOMPARE(item, board.piece(i - 4).item);
        QCOMPARE(item->pen().color(), QColor(Qt::black));
        QCOMPARE(item->pen().widthF(), 0.0);
        // A pen of width 0 is cosmetic: the outline stays one pixel wide under any transform and
        // adds nothing to the item's bounding rectangle.
        QVERIFY(item->pen().isCosmetic());
        QCOMPARE(item->pen().style(), Qt::SolidLine);
        QCOMPARE(item->brush().color(), QColor(disk ? Qt::blue : Qt::gray));
        QCOMPARE(item->brush().style(), Qt::SolidPattern);
        QCOMPARE(item->zValue(), 0.0);
        QCOMPARE(item->flags(), QGraphicsItem::GraphicsItemFlags());
        QCOMPARE(item->pos(), QPointF());
        // Disks are left out here because the layout pass has already given them a translation.
        if (!disk)
            QVERIFY(item->transform().isIdentity());
    }
    // Exactly the plate and pegs together: x from -225 to 225, y from the peg tops at -140 to the
    // plate's lower edge at 10.
    QCOMPARE(board.scene()->sceneRect(), QRectF(-225, -140, 450, 150));
}

void TestScene::restartReplacesItems_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");

    QTest::newRow("10 to 3") << 10 << 3;
    QTest::newRow("7 to 1") << 7 << 1;
    QTest::newRow("3 to 100") << 3 << 100;
    QTest::newRow("100 to 7") << 100 << 7;
}

void TestScene::restartReplacesItems()
{
    QFETCH(int, from);
    QFETCH(int, to);

    window->Init(from);
    window->DrawGame();
    // Takes a disk off the starting peg, so that the second Init() has to clear a board already in
    // play.
    window->MovePart(0, 1);
    window->Init(to);

    const HanoiInspector board(*window);
    const QList<QGraphicsRectItem *> items = itemsInStackingOrder();
    // Disks left over from the first count would make this larger: going from 10 to 3 must give 7
    // items, not 17.
    QCOMPARE(items.size(), 4 + to);
    for (int i = 0; i < to; ++i) {
        QCOMPARE(items[4 + i], board.piece(i).item);
        QCOMPARE(items[4 + i]->rect(), QRectF(0, 0, board.piece(i).width, -board.diskHeight()));
        // Unplaced until the layout pass runs.
        QVERIFY(items[4 + i]->transform().isIdentity());
    }
    window->DrawGame();
    verifyPlacement();
}

void TestScene::startingTranslations()
{
    const HanoiInspector board(*window);
    const QGraphicsRectItem *bottom = board.piece(0).item;
    // The bottom disk is 140 wide and peg 0 has its axis at -150, so its left edge belongs at -150
    // - 70 = -220.
    QCOMPARE(bottom->transform(), QTransform::fromTranslate(-220, 0));
    QCOMPARE(bottom->sceneBoundingRect().normalized(), QRectF(-220, -18, 140, 18));

    const QGraphicsRectItem *top = board.piece(6).item;
    QCOMPARE(top->transform().type(), QTransform::TxTranslate);
    // Disk 6 is 320/7 wide, so half of it, 160/7, is taken from the axis. Six disks of 18 below it
    // give the -108 that follows, and its own height brings its top to -126.
    QCOMPARE(top->transform().dx(), BoardGeometry::pegAxis(0) - 160.0 / 7);
    QCOMPARE(top->transform().dy(), -108.0);
    QCOMPARE(top->sceneBoundingRect().normalized().top(), -126.0);
    verifyPlacement();
}

void TestScene::movesPlaceDisks_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("moves");
    // One expected return value for each move, in the same order: 1 for a move carried out, 0 for
    // a refused one.
    QTest::addColumn<QList<int>>("results");
    QTest::addColumn<int>("disk");     // one disk to look at afterwards
    QTest::addColumn<QRectF>("covers"); // where it is in the scene

    // Disk 6 of 7 is 45.7143 wide, disk 1 of 3 103.3333 and disk 2 of 3 66.6667.
    QTest::newRow("onto an empty peg")
            << 7 << QStringList{ "02" } << QList<int>{ 1 } << 6
            << QRectF(127.14286, -18, 45.71429, 18);
    // Disk 6 goes to peg 2, disk 5 to peg 1, then disk 6 on top of disk 5: the axis is at 0, so
    // left is -22.85714, and two heights of 18 put the top at -36.
    QTest::newRow("onto a peg holding one disk")
            << 7 << QStringList{ "02", "01", "21" } << QList<int>{ 1, 1, 1 } << 6
            << QRectF(-22.85714, -36, 45.71429, 18);
    // The first move takes disk 2 away; the second would put the wider disk 1 on it and is
    // refused. Disk 1 stays second on peg 0, its top at -2 * 43 = -86.
    QTest::newRow("refused, stays") << 3 << QStringList{ "02", "02" } << QList<int>{ 1, 0 } << 1
                                    << QRectF(-201.66667, -86, 103.33333, 43);
    QTest::newRow("back onto the stack")
            << 3 << QStringList{ "01", "10" } << QList<int>{ 1, 1 } << 2
            << QRectF(-183.33333, -129, 66.66667, 43);
}

void TestScene::movesPlaceDisks()
{
    QFETCH(int, count);
    QFETCH(QStringList, moves);
    QFETCH(QList<int>, results);
    QFETCH(int, disk);
    QFETCH(QRectF, covers);

    window->Init(count);
    window->DrawGame();
    for (int i = 0; i < moves.size(); ++i) {
        // A move is written as two peg digits: "02" goes from peg 0 to peg 2.
        const int source = moves[i][0].digitValue();
        const int destination = moves[i][1].digitValue();
        // The layout pass has run by the time the move returns.
        QCOMPARE(window->MovePart(source, destination), results[i]);
        verifyPlacement();
    }
    const QGraphicsRectItem *item = HanoiInspector(*window).piece(disk).item;
    const QRectF covered = item->mapRectToScene(item->rect()).normalized();
    // The expected rectangles are written with five decimals, hence a wider tolerance than in
    // verifyPlacement().
    for (const auto &edge : { qMakePair(covered.left(), covers.left()),
                              qMakePair(covered.top(), covers.top()),
                              qMakePair(covered.width(), covers.width()),
                              qMakePair(covered.height(), covers.height()) })
        QVERIFY2(qAbs(edge.first - edge.second) < 1e-4,
                 qPrintable(QStringLiteral("%1 instead of %2").arg(edge.first).arg(edge.second)));
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false lets the event go on to the widget, which still paints as usual.
        return false;
    }
};

void TestScene::refusedMoveRepaintsUnchangedBoard()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QGraphicsView *view = HanoiInspector(*window).view();
    PaintCounter counter;
    // The filter sees events sent to the view itself; the viewport is a widget of its own, and its
    // paint events do not pass through here.
    view->installEventFilter(&counter);
    // Lets the paint events caused by showing the window arrive first, so that what is counted
    // after the reset comes from the move.
    QTest::qWait(50);
    counter.paints = 0;

    QList<QTransform> before;
    for (int i = 0; i < 7; ++i)
        before.append(HanoiInspector(*window).piece(i).item->transform());
    // Peg 1 is empty at the start, so there is no disk to take and the move is refused.
    QCOMPARE(window->MovePart(1, 2), 0);
    QTRY_VERIFY(counter.paints > 0);
    for (int i = 0; i < 7; ++i)
        QCOMPARE(HanoiInspector(*window).piece(i).item->transform(), before[i]);
}

void TestScene::layoutPassIsRepeatable()
{
    // Leaves disks on all three pegs: 0 to 3 on peg 0, 5 and 6 on peg 1, and 4 on peg 2.
    for (const char *move : { "02", "01", "21", "02" })
        window->MovePart(move[0] - '0', move[1] - '0');
    QList<QTransform> first;
    for (int i = 0; i < 7; ++i)
        first.append(HanoiInspector(*window).piece(i).item->transform());
    // A pass that added to the present translation instead of replacing it would shift the disks
    // further with each call.
    window->DrawGame();
    window->DrawGame();
    for (int i = 0; i < 7; ++i)
        QCOMPARE(HanoiInspector(*window).piece(i).item->transform(), first[i]);
    verifyPlacement();
}

QTEST_MAIN(TestScene)
#include "tst_scene.moc"
