// Quoting, trimming, text decoding and line splitting, the application record and password hashes.
#include "core/AppInfo.h"
#include "core/PasswordHash.h"
#include "core/SqlText.h"
#include "core/TextFiles.h"

#include <QTest>

#include <functional>

namespace {
// Shared by the GB18030 decode row and the long-text test. These bytes are not valid UTF-8, so
// decodeText only returns the expected text if it falls back to GB18030.
const QByteArray XinhuaGb18030("\xD0\xC2\xBB\xAA\xCA\xE9\xB5\xEA"); // 新华书店
}

// Data-driven Qt tests: each _data slot declares columns and adds named rows, and the slot of the
// same name runs once per row, reading that row's values with QFETCH.
class TextsTest : public QObject {
    Q_OBJECT

private slots:
    void quotedLiteral_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "abc"
                               << "'abc'";
        QTest::newRow("empty") << ""
                               << "''";
        QTest::newRow("inner quote") << "it's"
                                     << "'it''s'";
        QTest::newRow("quotes only") << "''"
                                     << "''''''";
        // A text that tries to close the literal early stays inside it, because only its inner
        // quote is doubled and the result is still one literal.
        QTest::newRow("closing attempt") << "x'); DROP TABLE t; --"
                                         << "'x''); DROP TABLE t; --'";
        // quotedLiteral builds a plain literal, not a LIKE pattern, so % and _ pass through
        // unescaped.
        QTest::newRow("wildcards stay") << "50%_"
                                        << "'50%_'";
        // The backslash passes through unchanged and is not treated as an escape.
        QTest::newRow("backslash") << "a\\b"
                                   << "'a\\b'";
        // The text is cut at its first NUL before quoting, so the quote after the NUL disappears:
        // "ab\0c'" gives 'ab'.
        QTest::newRow("cut at NUL") << QString::fromUtf16(u"ab\0c'", 5) << "'ab'";
    }
    void quotedLiteral() {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(::quotedLiteral(text), quoted);
    }

    void helperTexts() {
        // containsPattern wraps the text in % without escaping it, so the _ and % inside "a_%"
        // still act as wildcards.
        QCOMPARE(containsPattern(QStringLiteral("a_%")), QStringLiteral("%a_%%"));
        QCOMPARE(containsPattern(QString::fromUtf16(u"ab\0c", 4)), QStringLiteral("%ab%"));
        QCOMPARE(recordCountText(0), QStringLiteral("当前记录数：0"));
        QCOMPARE(recordCountText(1000000), QStringLiteral("当前记录数：1000000"));
        // trimmedText strips code units at or below 32 from both ends, including the control
        // characters \x01 and \x1f. The inner space between abc and d stays.
        QCOMPARE(trimmedText(QString::fromUtf16(u" \t\r\n\x01 abc d\x1f ", 13)), QStringLiteral("abc d"));
        QCOMPARE(trimmedText(QStringLiteral("\u3000书\u00a0")), QStringLiteral("\u3000书\u00a0")); // above 32: kept
        // A text made only of blanks gives a null QString, not just an empty one.
        QCOMPARE(trimmedText(QStringLiteral("   ")), QString());
    }

    // "text" selects decodeText, which honours a byte-order mark and otherwise falls back to
    // GB18030. "gb" selects decodeGb18030. The lossless column is the ok flag the decoder is
    // expected to report.
    void decode_data() {
        QTest::addColumn<QString>("decoder");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("lossless");
        const QByteArray utf8 = QStringLiteral("新华书店").toUtf8();
        QTest::newRow("UTF-8") << "text" << utf8 << "新华书店" << true;
        QTest::newRow("UTF-8 with BOM") << "text"
                                        << "\xEF\xBB\xBF" + utf8 << "新华书店" << true;
        QTest::newRow("GB18030") << "text" << XinhuaGb18030 + "\r\n"
                                 << "新华书店\r\n" << true;
        QTest::newRow("ASCII") << "text" << QByteArray("ShopLSZK=0.9") << "ShopLSZK=0.9" << true;
        QTest::newRow("empty") << "text" << QByteArray() << "" << true;
        // With an FF FE mark the rest is read as UTF-16 little-endian, and with FE FF as
        // big-endian. In both rows the mark itself is not part of the text.
        QTest::newRow("BOM UTF-16 LE") << "text" << QByteArray("\xFF\xFE\xFA\x51\x48\x72\x0D\x00\x0A\x00", 10)
                                       << "出版\r\n" << true;
        QTest::newRow("BOM UTF-16 BE") << "text" << QByteArray("\xFE\xFF\x51\xFA\x72\x48", 6) << "出版" << true;
        QTest::newRow("NUL is text") << "text" << QByteArray("a\0b", 3) << QString::fromUtf16(u"a\0b", 3) << true;
        // Only the first mark is consumed. The second one stays in the text as U+FEFF.
        QTest::newRow("a second mark is text") << "text" << QByteArray("\xFF\xFE\xFF\xFE\x41\x00", 6)
                                               << QString(QChar(0xFEFF)) + u'A'
                                               << true;
        // What cannot be decoded becomes U+FFFD and is reported, so that nobody writes the text back.
        QTest::newRow("valid in neither UTF-8 nor GB18030") << "text"
                                                            << QByteArray("a\xFF"
                                                                          "b")
                                                            << "a\uFFFDb" << false;
        QTest::newRow("UTF-8 BOM, then invalid UTF-8") << "text" << QByteArray("\xEF\xBB\xBF\xD0\xC2") << "\uFFFD\uFFFD"
                                                       << false;
        // A trailing odd byte becomes U+FFFD, and ok turns false.
        QTest::newRow("UTF-16 of odd length") << "text" << QByteArray("\xFF\xFE\x41\x00\x42", 5) << "A\uFFFD"
                                              << false;
        // A lone surrogate is kept as it is in the result rather than replaced, yet it is still
        // reported as a loss through ok.
        QTest::newRow("UTF-16 lone surrogate") << "text" << QByteArray("\xFF\xFE\x00\xD8\x41\x00", 6)
                                               << QString(QChar(0xD800)) + u'A' << false;
        QTest::newRow("four-byte GB18030") << "gb" << QByteArray("\x81\x30\x81\x30") << "\u0080" << true;
        QTest::newRow("invalid GB18030 byte") << "gb"
                                              << QByteArray("a\xFF"
                                                            "b")
                                              << "a\uFFFDb" << false;
        // A GB18030 lead byte cut off at the end of the input becomes U+FFFD.
        QTest::newRow("GB18030 cut off") << "gb" << QByteArray("a\xD0") << "a\uFFFD" << false;
    }
    void decode() {
        QFETCH(QString, decoder);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(bool, lossless);
        // ok starts as the opposite of the expected value, so the check passes only if the decoder
        // actually writes the flag.
        bool ok = !lossless;
        const QString decoded =
            decoder == "gb" ? TextFiles::decodeGb18030(bytes, &ok) : TextFiles::decodeText(bytes, &ok);
        QCOMPARE(decoded, text);
        QCOMPARE(ok, lossless);
    }

    void decodeLongGb18030Text() {
        // More than one conversion buffer's worth, with the multi-byte characters across its edges.
        QByteArray bytes;
        QString expected;
        // Each repeat adds 9 bytes, 27000 in all. The odd period shifts where the two-byte
        // characters fall against the buffer edges from one repeat to the next.
        for (int i = 0; i < 3000; ++i) {
            bytes += XinhuaGb18030 + "x";
            expected += QStringLiteral("新华书店x");
        }
        // Called without the ok pointer, so only the decoded text is checked here.
        QCOMPARE(TextFiles::decodeText(bytes), expected);
    }

    // CR LF, a lone CR and a lone LF each count as one break. A final break ends the last line
    // without adding an empty line after it.
    void splitLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("one line") << "a" << QStringList{"a"};
        QTest::newRow("final break adds nothing") << "a\r\n" << QStringList{"a"};
        QTest::newRow("every line end") << "a\r\nb\rc\nd" << QStringList{"a", "b", "c", "d"};
        QTest::newRow("empty line inside") << "a\n\nb" << QStringList{"a", "", "b"};
        QTest::newRow("break alone") << "\n" << QStringList{""};
        // The first CR is a break on its own and the CR LF after it is a second break, which
        // leaves one empty line between a and b.
        QTest::newRow("CR CR LF") << "a\r\r\nb" << QStringList{"a", "", "b"};
        // Only the last break is dropped, so the empty line between the two breaks remains.
        QTest::newRow("two final breaks") << "a\r\n\r\n" << QStringList{"a", ""};
        QTest::newRow("NUL is a character") << QString::fromUtf16(u"a\nb\0c\nd", 7)
                                            << QStringList{"a", QString::fromUtf16(u"b\0c", 3), "d"};
        // Lines are not trimmed.
        QTest::newRow("blanks kept") << " a \n" << QStringList{" a "};
    }
    void splitLines() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(TextFiles::splitLines(text), lines);
    }

    void beforeNul() {
        // Everything before the first NUL is kept, line breaks included. Later NULs do not matter.
        QCOMPARE(TextFiles::beforeNul(QString::fromUtf16(u"a\nb\0c\0d", 7)), QStringLiteral("a\nb"));
        QCOMPARE(TextFiles::beforeNul(QStringLiteral("abc")), QStringLiteral("abc"));
        // A NUL at the very start gives a null string.
        QCOMPARE(TextFiles::beforeNul(QString::fromUtf16(u"\0x", 2)), QString());
    }

    void applicationRecord_data() {
        QTest::addColumn<QString>("appPath");
        // Both spellings of the path must give the same record, because AppPath is stored with
        // exactly one final slash.
        QTest::newRow("without the final slash") << "/opt/书店";
        QTest::newRow("with the final slash") << "/opt/书店/";
    }
    void applicationRecord() {
        QFETCH(QString, appPath);
        // MainStr is global, so it is reset for each row to keep values from an earlier row from
        // satisfying the checks. Username is set beforehand to show that start-up leaves it alone.
        MainStr = TMainStrRecord{};
        MainStr.Username = QStringLiteral("admin");
        fillMainStrRecord(appPath);
        QCOMPARE(GetAppVersion(), QStringLiteral(" v3.2.21"));
        QCOMPARE(MainStr.AppPath, QStringLiteral("/opt/书店/"));
        QCOMPARE(MainStr.AppVersion, QStringLiteral(" v3.2.21"));
        // The version text already begins with a space, so the caption contains two spaces.
        QCOMPARE(MainStr.AppCaption, QStringLiteral("Pagoraq  v3.2.21"));
        QCOMPARE(MainStr.DBName, QStringLiteral("Main"));
        // The database paths are AppPath plus "Database/" plus DBName. The backup path appends
        // ".Backup".
        QCOMPARE(MainStr.DBFile, QStringLiteral("/opt/书店/Database/Main"));
        QCOMPARE(MainStr.DBBackupFile, QStringLiteral("/opt/书店/Database/Main.Backup"));
        QCOMPARE(databaseFolder(), QStringLiteral("/opt/书店/Database/"));
        QCOMPARE(MainStr.Username, QStringLiteral("admin")); // not start-up's to change
    }

    void passwordHashes() {
        const QString hash = hashPassword(QStringLiteral("qopsy"));
        QVERIFY2(hash.startsWith(QStringLiteral("$argon2id$")), qPrintable(hash));
        QVERIFY(isPasswordHash(hash));
        // Two hashes of the same password differ, so checking a password must go through
        // verifyPassword rather than string equality.
        QVERIFY(hash != hashPassword(QStringLiteral("qopsy"))); // salted
        QVERIFY(!hash.contains(QStringLiteral("qopsy")));

        struct Case {
            QString stored;
            QString typed;
            bool matches;
        };
        // An empty password still gets a hash, and it must match only an empty typed password.
        const QString emptyHash = hashPassword(QString());
        const QString chineseHash = hashPassword(QStringLiteral("密码"));
        // The cases cover letter case, a trailing space, an empty password, non-ASCII text and a
        // damaged hash. They also cover stored values that are not hashes, which are compared
        // exactly; "$argon2" on its own counts as one of these.
        const QList<Case> cases = {
            {hash, QStringLiteral("qopsy"), true},
            {hash, QStringLiteral("Qopsy"), false},
            {hash, QStringLiteral("qopsy "), false},
            {hash, QString(), false},
            {emptyHash, QString(), true},
            {emptyHash, QStringLiteral(" "), false},
            {chineseHash, QStringLiteral("密码"), true},
            {hash.left(hash.size() - 2), QStringLiteral("qopsy"), false}, // damaged hash
            // Clear text left by an earlier installation: compared exactly.
            {QStringLiteral("qopsy"), QStringLiteral("qopsy"), true},
            {QStringLiteral("qopsy"), QStringLiteral("qopsy2"), false},
            {QStringLiteral("qopsy"), QStringLiteral("QOPSY"), false},
            {QString(), QString(), true},
            {QStringLiteral("$argon2"), QStringLiteral("$argon2"), true},
        };
        // The failure message names the stored and typed pair, so a failing case can be
        // identified.
        for (const Case& c : cases)
            QVERIFY2(verifyPassword(c.stored, c.typed) == c.matches, qPrintable(c.stored + " / " + c.typed));
        // Clear text and an empty value are both not hashes.
        QVERIFY(!isPasswordHash(QStringLiteral("qopsy")));
        QVERIFY(!isPasswordHash(QString()));
    }
};

// These tests need no GUI, so the test main is built without one.
QTEST_GUILESS_MAIN(TextsTest)
#include "TextsTest.moc"
