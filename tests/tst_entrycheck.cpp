/*
 * Checks the functions of EntryCheck that describe a list of images before a run. Share gives
 * entry k of n its weight in the final composite, ShareText and ShareFraction word that weight,
 * and BelowOneGreyLevel flags weights under 1/256. FateOf decides from a header and the canvas
 * size what happens to an entry, and FateText words it. A Tally fed one fate and one below-grey
 * flag per entry yields the SummaryText.
 */
#include "app/EntryCheck.h"

#include <QTest>

using EntryCheck::Fate;
using PictureHeader::Info;
using PictureHeader::Kind;

namespace {

// A header that read cleanly, with only its kind and size set.
Info picture(int width, int height)
{
    Info info;
    info.kind = Kind::Picture;
    info.size = QSize(width, height);
    return info;
}

// A header whose read failed; 481 is the error used when a row names none, and the rows show 53
// worded as missing and 70 as unreadable.
Info failed(Kind kind, int error = 481)
{
    Info info;
    info.kind = kind;
    info.error = error;
    return info;
}

} // namespace

// What the check before a run says of each entry: shares, fates and the summary.
class TestEntryCheck : public QObject {
    Q_OBJECT
private slots:
    void shares_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("share");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("belowGrey");
        // The rows follow 2^-(n-1) for the first two entries and 2^-(n-k+1) for later ones: for n
        // = 8, k = 3 gets 2^-6 = 1/64, shown as 1.56%.
        QTest::newRow("two images weigh alike 1") << 1 << 2 << 0.5 << "50%" << false;
        QTest::newRow("two images weigh alike 2") << 2 << 2 << 0.5 << "50%" << false;
        QTest::newRow("three: first") << 1 << 3 << 0.25 << "25%" << false;
        QTest::newRow("three: second") << 2 << 3 << 0.25 << "25%" << false;
        QTest::newRow("three: last") << 3 << 3 << 0.5 << "50%" << false;
        QTest::newRow("eight: third") << 3 << 8 << 1.0 / 64 << "1.56%" << false;
        // 1/256 is one grey level, and only a share strictly below it is flagged.
        QTest::newRow("nine: first is exactly one grey level")
            << 1 << 9 << 1.0 / 256 << "0.391%" << false;
        // With ten entries the first two get 2^-9 = 1/512 and the third gets 2^-8, so exactly two
        // fall below.
        QTest::newRow("ten: first below") << 1 << 10 << 1.0 / 512 << "0.195%" << true;
        QTest::newRow("ten: second below") << 2 << 10 << 1.0 / 512 << "0.195%" << true;
        QTest::newRow("ten: third exactly one grey level")
            << 3 << 10 << 1.0 / 256 << "0.391%" << false;
        // Shares under 0.01% are no longer printed as a number.
        QTest::newRow("twenty: first") << 1 << 20 << 1.0 / (1 << 19) << "< 0.01%" << true;
        QTest::newRow("a thousand: first")
            << 1 << 1000 << std::ldexp(1.0, -999) << "< 0.01%" << true;
        QTest::newRow("one image") << 1 << 1 << 1.0 << "100%" << false;
    }
    void shares()
    {
        QFETCH(int, k);
        QFETCH(int, n);
        QFETCH(double, share);
        QFETCH(QString, text);
        QFETCH(bool, belowGrey);
        QCOMPARE(EntryCheck::Share(k, n), share);
        QCOMPARE(EntryCheck::ShareText(k, n), text);
        QCOMPARE(EntryCheck::BelowOneGreyLevel(k, n), belowGrey);
    }

    void shareFractions_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("one image") << 1 << 1 << "1";
        QTest::newRow("one half") << 2 << 2 << "1/2";
        QTest::newRow("thirteen halvings") << 1 << 14 << "1/8192";
        // ShareFraction writes 1/2^(n-1) in digits up to 2^30, reached at n = 31; from n = 32 on
        // it writes a power of two with a superscript exponent.
        QTest::newRow("the last plain one") << 1 << 31 << "1/1073741824";
        QTest::newRow("a power beyond") << 1 << 32 << "1/2³¹";
        QTest::newRow("a hundred thousand") << 1 << 100000 << "1/2⁹⁹⁹⁹⁹";
    }
    void shareFractions()
    {
        QFETCH(int, k);
        QFETCH(int, n);
        QFETCH(QString, text);
        QCOMPARE(EntryCheck::ShareFraction(k, n), text);
    }

    void sharesAddUpToOne()
    {
        // Every share is a power of two, so the sum for these n can be compared for exact equality
        // with 1.0.
        for (int n = 2; n <= 40; ++n) {
            double sum = 0;
            for (int k = 1; k <= n; ++k)
                sum += EntryCheck::Share(k, n);
            QCOMPARE(sum, 1.0);
        }
    }

    // The table counts them without looking at each entry.
    void countBelowOneGreyLevelAgreesWithEachEntry()
    {
        // From n = 10 the count is n - 8: for n = 11, k = 1 and 2 get 2^-10 and k = 3 gets 2^-9,
        // which makes three below, while k = 4 gets exactly 2^-8. Any n up to 9, the empty list
        // included, gives zero.
        for (int n : {0, 1, 2, 8, 9, 10, 11, 17, 1000, 150000}) {
            int below = 0;
            for (int k = 1; k <= n; ++k)
                below += EntryCheck::BelowOneGreyLevel(k, n) ? 1 : 0;
            QCOMPARE(EntryCheck::CountBelowOneGreyLevel(n), below);
        }
    }

    void fates_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<Info>("header");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<QString>("text");

        const QSize canvas(640, 480);
        // The first entry sets the canvas whatever its size, so 100 by 50 needs neither padding
        // nor cropping.
        QTest::newRow("first sets the canvas")
            << 1 << picture(100, 50) << false << canvas << "sets the canvas size";
        QTest::newRow("same size") << 2 << picture(640, 480) << false << canvas << "same size";
        // A side shorter than the canvas is padded and a longer one is cropped, each side judged
        // alone: 480 by 640 against 640 by 480 gets both.
        QTest::newRow("narrower") << 3 << picture(600, 480) << false << canvas
                                  << "padded with white";
        QTest::newRow("lower") << 3 << picture(640, 10) << false << canvas << "padded with white";
        QTest::newRow("wider") << 2 << picture(641, 480) << false << canvas << "cropped";
        QTest::newRow("larger both ways")
            << 2 << picture(4000, 3000) << false << canvas << "cropped";
        QTest::newRow("narrower and higher")
            << 2 << picture(480, 640) << false << canvas << "padded with white and cropped";
        // An entry that fails to load is worded by its position: after the first, the previous
        // image is blended in its place; as the first, the previous composite stays the base.
        QTest::newRow("later unreadable") << 4 << failed(Kind::Unreadable) << false << canvas
                                          << "unreadable, so the previous image is blended again";
        QTest::newRow("first unreadable") << 1 << failed(Kind::Unreadable) << false << canvas
                                          << "unreadable, so the previous composite stays the base";
        // Whatever keeps an entry from loading, it is told with the same consequence.
        QTest::newRow("not a picture") << 2 << failed(Kind::NotPicture) << false << canvas
                                       << "not a picture, so the previous image is blended again";
        QTest::newRow("first not a picture")
            << 1 << failed(Kind::NotPicture) << false << canvas
            << "not a picture, so the previous composite stays the base";
        QTest::newRow("missing") << 3 << failed(Kind::Unreadable, 53) << false << canvas
                                 << "missing, so the previous image is blended again";
        QTest::newRow("first missing") << 1 << failed(Kind::Unreadable, 53) << false << canvas
                                       << "missing, so the previous composite stays the base";
        QTest::newRow("denied is unreadable")
            << 3 << failed(Kind::Unreadable, 70) << false << canvas
            << "unreadable, so the previous image is blended again";
        // A null header means its read is still running; an invalid canvas means the first entry's
        // read is. Either gives "reading…".
        QTest::newRow("still being read") << 2 << Info() << true << canvas << "reading…";
        QTest::newRow("canvas still being read")
            << 2 << picture(5, 5) << false << QSize() << "reading…";
    }
    void fates()
    {
        QFETCH(int, k);
        QFETCH(Info, header);
        QFETCH(bool, pending);
        QFETCH(QSize, canvas);
        QFETCH(QString, text);
        const Fate fate = EntryCheck::FateOf(k, pending ? nullptr : &header, canvas);
        QCOMPARE(EntryCheck::FateText(fate, k), text);
    }

    void summary_data()
    {
        QTest::addColumn<QList<Fate>>("fates");
        QTest::addColumn<int>("n"); // entries, the rest beyond fates counted as same size
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("outOfNameOrder");

        QTest::newRow("empty") << QList<Fate>() << 0 << "The list is empty." << false;
        QTest::newRow("all well") << QList<Fate>{Fate::Canvas, Fate::SameSize} << 2
                                  << "Every entry can be read and covers the canvas exactly."
                                  << false;
        // Worked tally: Unreadable and NotPicture are the 2 that cannot be read. Two Cropped and
        // one PaddedAndCropped make 3 cropped, and that PaddedAndCropped is also the 1 padded.
        // With n = 12, entries 1 to 4 fall below one grey level.
        QTest::newRow("the issue's example")
            << QList<Fate>{Fate::Canvas,   Fate::Unreadable,       Fate::NotPicture, Fate::Cropped,
                           Fate::Cropped,  Fate::PaddedAndCropped, Fate::SameSize,   Fate::SameSize,
                           Fate::SameSize, Fate::SameSize,         Fate::SameSize,   Fate::SameSize}
            << 12
            << "2 entries cannot be read; 3 will be cropped; 1 will be padded with white; 4 "
               "contribute less than one grey level"
            << false;
        // A pending entry is counted apart and its clause comes last; a count of one uses "entry".
        QTest::newRow("one of each")
            << QList<Fate>{Fate::Unreadable, Fate::Padded,   Fate::Pending,  Fate::SameSize,
                           Fate::SameSize,   Fate::SameSize, Fate::SameSize, Fate::SameSize,
                           Fate::SameSize,   Fate::SameSize}
            << 10
            << "1 entry cannot be read; 1 will be padded with white; 2 contribute less than one "
               "grey level; 1 entry is still being read"
            << false;
        QTest::newRow("nine: the first is one grey level, not less")
            << QList<Fate>(9, Fate::SameSize) << 9
            << "Every entry can be read and covers the canvas exactly." << false;
        // The name-order note is appended after the counts, or after the all-well sentence.
        QTest::newRow("out of name order")
            << QList<Fate>{Fate::Canvas, Fate::Cropped} << 2
            << "1 will be cropped; not in name order — Sort by Name?" << true;
        QTest::newRow("all well but out of name order")
            << QList<Fate>{Fate::Canvas, Fate::SameSize} << 2
            << "Every entry can be read and covers the canvas exactly; not in name order — Sort "
               "by Name?"
            << true;
        // With a single entry the out-of-order flag adds no note.
        QTest::newRow("one entry is in any order") << QList<Fate>{Fate::Canvas} << 1
                                                   << "Every entry can be read and covers the "
                                                      "canvas exactly."
                                                   << true;
        QTest::newRow("ten: the first two below")
            << QList<Fate>(10, Fate::SameSize) << 10 << "2 contribute less than one grey level"
            << false;
    }
    void summary()
    {
        QFETCH(QList<Fate>, fates);
        QFETCH(int, n);
        QFETCH(QString, text);
        QFETCH(bool, outOfNameOrder);
        EntryCheck::Tally tally;
        // Entries past the end of fates count as SameSize, and the below-grey flag comes from each
        // entry's position, so a row lists only the fates that differ.
        for (int k = 1; k <= n; ++k)
            tally.add(fates.value(k - 1, Fate::SameSize), EntryCheck::BelowOneGreyLevel(k, n));
        QCOMPARE(EntryCheck::SummaryText(tally, outOfNameOrder), text);
    }
};

QTEST_MAIN(TestEntryCheck)
#include "tst_entrycheck.moc"
