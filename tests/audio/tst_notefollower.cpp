// When the note dial moves, driven event by event with time as an input: the rule the app
// and the command line share.
#include "audio/notefollower.h"

#include <QtTest>

class tst_NoteFollower : public QObject
{
    Q_OBJECT

private slots:
    void theDialFollowsConfirmedNotesOnly_data();
    void theDialFollowsConfirmedNotesOnly();
    void aNewNoteIsPendingUntilConfirmedOrGivenUp_data();
    void aNewNoteIsPendingUntilConfirmedOrGivenUp();
};

// Events, one a word: "new" an onset that starts a new note, "again" one that does not
// (a held note triggering again, a decay, a click), "new?" a new note whose pick lies out
// of range, "note:K" a confirmation of note K. The dial starts on note 0; the result is the
// notes it went to, in order.
void tst_NoteFollower::theDialFollowsConfirmedNotesOnly_data()
{
    QTest::addColumn<bool>("confirming");
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("moves");

    QTest::newRow("a note goes to the dial once confirmed, not at its attack") << true << "new note:57"
                                                                               << "57";
    QTest::newRow("a held note triggering the onset test again moves nothing")
        << true << "new note:57 again again again"
        << "57";
    QTest::newRow("a confirmation of the note shown moves nothing") << true << "new note:57 new note:57"
                                                                    << "57";
    QTest::newRow("a new note is followed") << true << "new note:57 new note:64"
                                            << "57 64";
    QTest::newRow("a note ending (decay, a cut's click, silence) leaves the dial")
        << true << "new note:72 again new"
        << "72";
    QTest::newRow("a note never confirmed (noise, a chord) moves nothing") << true << "new new?"
                                                                           << "";
    QTest::newRow("the note already on the dial before anything was played") << true << "new note:0"
                                                                             << "";
    QTest::newRow("without a confirmer every new note's pick is followed")
        << false << "new again new? new"
        << "pick pick";
}

void tst_NoteFollower::theDialFollowsConfirmedNotesOnly()
{
    QFETCH(bool, confirming);
    QFETCH(QString, events);
    QFETCH(QString, moves);

    NoteFollower f;
    f.reset(confirming);
    int shown = 0;
    QStringList went;
    double t = 0.0;
    for (const QString& e : events.split(' ', Qt::SkipEmptyParts)) {
        t += 0.1;
        if (e.startsWith(QLatin1String("note:"))) {
            const int note = e.mid(5).toInt();
            if (f.confirmed(note, shown)) {
                shown = note;
                went << QString::number(note);
            }
        } else if (f.onset(e != QLatin1String("again"), e != QLatin1String("new?"), t)) {
            went << QStringLiteral("pick");
        }
    }
    QCOMPARE(went.join(' '), moves);
}

void tst_NoteFollower::aNewNoteIsPendingUntilConfirmedOrGivenUp_data()
{
    QTest::addColumn<double>("confirmedAt"); // s after the onset; negative: never
    QTest::addColumn<double>("askedAt");
    QTest::addColumn<bool>("pending");

    QTest::newRow("just after the attack") << -1.0 << 0.05 << true;
    QTest::newRow("at the give-up time") << -1.0 << 1.5 << true;
    QTest::newRow("past the give-up time") << -1.0 << 1.51 << false;
    QTest::newRow("once confirmed") << 0.2 << 0.3 << false;
}

void tst_NoteFollower::aNewNoteIsPendingUntilConfirmedOrGivenUp()
{
    QFETCH(double, confirmedAt);
    QFETCH(double, askedAt);
    QFETCH(bool, pending);

    NoteFollower f(1.5);
    f.reset(true);
    QVERIFY(!f.pending(0.0));
    const double onset = 10.0;
    f.onset(true, true, onset);
    f.onset(false, true, onset + 0.02); // the same note again: its start stays
    QCOMPARE(f.noteStartedAt(), onset);
    if (confirmedAt >= 0.0)
        f.confirmed(57, 0);
    QCOMPARE(f.pending(onset + askedAt), pending);
}

QTEST_GUILESS_MAIN(tst_NoteFollower)
#include "tst_notefollower.moc"
