// Config.ini: loading the four shop settings with their defaults, the encodings an earlier installation left,
// and writing them back without losing anything else in the file.
#include "core/Settings.h"
#include "core/AppInfo.h"
#include "core/IniFile.h"
#include "core/ShopSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

namespace {
// These raw bytes go into files unchanged; loading must give the same shop name as the UTF-8 text.
const QByteArray XinhuaGb18030("\xD0\xC2\xBB\xAA\xCA\xE9\xB5\xEA"); // 新华书店
// Marks a row that writes no file at all; QByteArray() instead means an empty file.
const QByteArray NoFile("<no file>");

// Returns an empty array when the file cannot be opened, so a missing file and an empty one read
// the same.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opened and every byte was written; Truncate drops any older content
// first.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
} // namespace

class SettingsTest : public QObject {
    Q_OBJECT

private:
    // A single folder for the whole run, since one test object serves every slot; init removes
    // Config.ini so each test starts without one.
    QTemporaryDir m_dir;
    QString m_ini;

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        // Points the program's folder at the temporary one; configFileLivesBesideTheProgram checks
        // that configFilePath then resolves inside it.
        fillMainStrRecord(m_dir.path());
        m_ini = configFilePath();
        QFile::remove(m_ini);
    }

    void configFileLivesBesideTheProgram() {
        QCOMPARE(m_ini, QDir(m_dir.path()).filePath(QStringLiteral("Config.ini")));
    }

    // The defaults, when a key is missing or unusable, are an empty name, discount "1", suffix
    // index 3 and renewals index 1.
    void load_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("shopName");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<int>("suffixIndex");
        QTest::addColumn<int>("renewalsIndex");

        QTest::newRow("no file") << NoFile << ""
                                 << "1" << 3 << 1;
        QTest::newRow("empty file") << QByteArray() << ""
                                    << "1" << 3 << 1;
        QTest::newRow("all keys") << QByteArray("[ShopSeting]\nShopName=Books\nShopLSZK=0.85\nShopLSHLength=0\n"
                                                "ShopXJTime=9\n")
                                  << "Books"
                                  << "0.85" << 0 << 9;
        QTest::newRow("missing keys") << QByteArray("[ShopSeting]\nShopLSZK=0.9\n") << ""
                                      << "0.9" << 3 << 1;
        // Section and key names match without ASCII case, CR LF is accepted, and blanks around
        // names and values are trimmed while inner ones stay; an empty value gives an empty
        // discount, not the default.
        QTest::newRow("names in any case, CR LF, blanks")
            << QByteArray("[shopseting]\r\n  SHOPNAME = A B \r\nshoplszk=\r\n ShopXJTime = 4 \r\n") << "A B"
            << "" << 3 << 4;
        QTest::newRow("keys of another section") << QByteArray("[Other]\nShopName=x\nShopLSHLength=5\n") << ""
                                                 << "1" << 3 << 1;
        // Both "abc" and "4x" fail as whole integers, so each key falls back to its default.
        QTest::newRow("not integers") << QByteArray("[ShopSeting]\nShopLSHLength=abc\nShopXJTime=4x\n") << ""
                                      << "1" << 3 << 1;
        // An empty value and "2.0" are not integers either.
        QTest::newRow("empty integer") << QByteArray("[ShopSeting]\nShopLSHLength=\nShopXJTime=2.0\n") << ""
                                       << "1" << 3 << 1;
        // A value beyond 32 bits gives the default rather than a wrapped number.
        QTest::newRow("integer beyond 32 bits") << QByteArray("[ShopSeting]\nShopLSHLength=4294967299\n") << ""
                                                << "1" << 3 << 1;
        // Indexes outside the lists are kept as read; maxRenewalsInForce shows how the desk treats
        // them.
        QTest::newRow("indexes outside the lists")
            << QByteArray("[ShopSeting]\nShopLSHLength=12\nShopXJTime=-1\n") << ""
            << "1" << 12 << -1;
        // A leading plus sign is accepted, so +2 is read as 2.
        QTest::newRow("signed integer") << QByteArray("[ShopSeting]\nShopLSHLength=+2\n") << ""
                                        << "1" << 2 << 1;
        // A line splits at its first equals sign, so the value keeps any later ones.
        QTest::newRow("equals sign in a value") << QByteArray("[ShopSeting]\nShopName=a=b\n") << "a=b"
                                                << "1" << 3 << 1;
        // Lines starting with ';' or '#' are comments, both before and inside the section.
        QTest::newRow("comment lines") << QByteArray("; ShopName=x\n[ShopSeting]\n;ShopLSZK=0.5\n# ShopXJTime=3\n")
                                       << ""
                                       << "1" << 3 << 1;
        // When a key repeats, the first value wins.
        QTest::newRow("first of two keys") << QByteArray("[ShopSeting]\nShopName=first\nShopName=second\n") << "first"
                                           << "1" << 3 << 1;
        QTest::newRow("UTF-8") << QStringLiteral("[ShopSeting]\nShopName=新华书店\n").toUtf8() << "新华书店"
                               << "1" << 3 << 1;
        QTest::newRow("UTF-8 with BOM") << "\xEF\xBB\xBF" +
                                               QStringLiteral("[ShopSeting]\r\nShopName=新华书店\r\n").toUtf8()
                                        << "新华书店"
                                        << "1" << 3 << 1;
        // These bytes are not valid UTF-8, and the expected name shows they are read as GB18030.
        QTest::newRow("GB18030 from Windows") << "[ShopSeting]\r\nShopName=" + XinhuaGb18030 + "\r\nShopLSZK=0.8\r\n"
                                              << "新华书店"
                                              << "0.8" << 3 << 1;
    }
    void load() {
        QFETCH(QByteArray, content);
        QFETCH(QString, shopName);
        QFETCH(QString, discount);
        QFETCH(int, suffixIndex);
        QFETCH(int, renewalsIndex);
        if (content != NoFile)
            QVERIFY(writeBytes(m_ini, content));
        const ShopSettings settings = ShopSettings::load(m_ini);
        QCOMPARE(settings.shopName, shopName);
        QCOMPARE(settings.discount, discount);
        QCOMPARE(settings.suffixLengthIndex, suffixIndex);
        QCOMPARE(settings.maxRenewalsIndex, renewalsIndex);
    }

    void firstSaveWritesTheFourKeysInOrder() {
        ShopSettings settings = ShopSettings::load(m_ini);
        QVERIFY(settings.save(m_ini));
        // With no file, save writes the section and all four keys in a fixed order, with LF line
        // ends and no BOM.
        QCOMPARE(readAll(m_ini), QByteArray("[ShopSeting]\nShopName=\nShopLSZK=1\nShopLSHLength=3\nShopXJTime=1\n"));

        // Each save writes the values of that moment; -1 (no entry chosen) is written as it is.
        settings.shopName = QStringLiteral("新华书店");
        settings.discount = QStringLiteral("0.85");
        settings.suffixLengthIndex = -1;
        settings.maxRenewalsIndex = 9;
        QVERIFY(settings.save(m_ini));
        // The name is written as UTF-8.
        QCOMPARE(readAll(m_ini), QStringLiteral("[ShopSeting]\nShopName=新华书店\nShopLSZK=0.85\nShopLSHLength=-1\n"
                                                "ShopXJTime=9\n")
                                     .toUtf8());
        const ShopSettings back = ShopSettings::load(m_ini);
        QCOMPARE(back.shopName, settings.shopName);
        QCOMPARE(back.suffixLengthIndex, -1);
    }

    void saveKeepsEverythingElse() {
        // A file from a Windows installation: GB18030, CR LF, other sections, comments, keys in another case.
        QVERIFY(writeBytes(m_ini, "; shop settings\r\n[IsbnLookup]\r\nHost=127.0.0.1:8443\r\n\r\n[shopseting]\r\n"
                                  "shopname=" +
                                      XinhuaGb18030 + "\r\nExtra=keep me\r\n\r\n[Last]\r\nKey=Value\r\n"));
        ShopSettings settings = ShopSettings::load(m_ini);
        QCOMPARE(settings.shopName, QStringLiteral("新华书店"));
        settings.discount = QStringLiteral("0.9");
        QVERIFY(settings.save(m_ini));
        // CR LF becomes LF, the GB18030 name is rewritten as UTF-8, and the existing key keeps its
        // case and place; the missing keys are added at the end of that section, before its blank
        // line, and every other line stays.
        QCOMPARE(readAll(m_ini), QStringLiteral("; shop settings\n[IsbnLookup]\nHost=127.0.0.1:8443\n\n[shopseting]\n"
                                                "shopname=新华书店\nExtra=keep me\nShopLSZK=0.9\nShopLSHLength=3\n"
                                                "ShopXJTime=1\n\n[Last]\nKey=Value\n")
                                     .toUtf8());
        IniFile ini;
        QVERIFY(ini.load(m_ini));
        QCOMPARE(ini.value(QStringLiteral("IsbnLookup"), QStringLiteral("Host")), QStringLiteral("127.0.0.1:8443"));
    }

    void saveLosesNothingOrLeavesTheFileAlone_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("rewritten"); // false: the file is kept byte for byte
        const QString text =
            QStringLiteral("[Other]\r\nKey=甲\r\n[ShopSeting]\r\nShopName=新华书店\r\n[Last]\r\nK=V\r\n");
        // Builds UTF-16 by hand after a BOM, two bytes per QChar; every character of text is a
        // single UTF-16 unit.
        QByteArray le("\xFF\xFE");
        QByteArray be("\xFE\xFF");
        for (const QChar c : text) {
            le.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
            be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
        }
        QTest::newRow("UTF-16 LE with BOM") << le << true;
        QTest::newRow("UTF-16 BE with BOM") << be << true;
        // The explicit length of 5 keeps the NUL inside the value.
        QTest::newRow("NUL before other sections")
            << QByteArray("[Other]\nKey=") + QStringLiteral("甲").toUtf8() + QByteArray("\0tail", 5) +
                   QStringLiteral("\n[ShopSeting]\nShopName=新华书店\n[Last]\nK=V\n").toUtf8()
            << true;
        // A file that cannot be decoded is read but must not be rewritten: save returns false and
        // the bytes stay.
        QTest::newRow("bytes valid in neither UTF-8 nor GB18030")
            << "[Other]\r\nKey=\xFF\r\n[ShopSeting]\r\nShopName=" + XinhuaGb18030 + "\r\n[Last]\r\nK=V\r\n"
            << false;
        // Dropping the last byte leaves an odd byte count, so the final character is cut in half.
        QTest::newRow("UTF-16 cut in the middle of a character") << le.left(le.size() - 1) << false;
    }
    void saveLosesNothingOrLeavesTheFileAlone() {
        QFETCH(QByteArray, content);
        QFETCH(bool, rewritten);
        QVERIFY(writeBytes(m_ini, content));
        IniFile before;
        QVERIFY(before.load(m_ini));

        // The shop name is read even from a file that save will refuse to rewrite.
        ShopSettings settings = ShopSettings::load(m_ini);
        QCOMPARE(settings.shopName, QStringLiteral("新华书店")); // in force either way
        settings.discount = QStringLiteral("0.9");
        QCOMPARE(settings.save(m_ini), rewritten);

        if (!rewritten) {
            QCOMPARE(readAll(m_ini), content);
            return;
        }
        IniFile after;
        QVERIFY(after.load(m_ini));
        QVERIFY(after.readWithoutLoss());
        QVERIFY(readAll(m_ini).startsWith("[Other]\n")); // written as UTF-8
        // Every value read before the save must read the same after it.
        for (const auto& [section, key] : {std::pair{"Other", "Key"}, {"ShopSeting", "ShopName"}, {"Last", "K"}})
            QCOMPARE(after.value(section, key), before.value(section, key));
        const QString other = after.value("Other", "Key");
        // The value after the NUL may or may not be read; either way it must match what was read
        // before.
        QVERIFY(other == QStringLiteral("甲") || other == QString::fromUtf16(u"甲\0tail", 6));
        QCOMPARE(after.value("Last", "K"), QStringLiteral("V"));
        QCOMPARE(after.value("ShopSeting", "ShopLSZK"), QStringLiteral("0.9"));
    }

    // Both rows make the target path impossible to write as a file.
    void failedSaveReportsFalseAndKeepsTheFile_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing folder") << "no-such-folder/Config.ini";
        QTest::newRow("a folder in the way") << "Config-folder";
    }
    void failedSaveReportsFalseAndKeepsTheFile() {
        QFETCH(QString, path);
        const QString full = QDir(m_dir.path()).filePath(path);
        if (path == "Config-folder")
            QVERIFY(QDir().mkpath(full));
        ShopSettings settings;
        settings.shopName = QStringLiteral("x");
        QVERIFY(!settings.save(full));
        // Neither a file nor a leftover temporary file may appear in the folder after the failed
        // save.
        QVERIFY(!QFileInfo(full).isFile());
        const QStringList left = QDir(m_dir.path()).entryList(QDir::Files);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u','))); // no temporary file left behind
    }

    void iniFileValues() {
        IniFile ini;
        // Loading a missing file returns false and leaves the object empty, and value then gives
        // the fallback passed in.
        QVERIFY(!ini.load(QDir(m_dir.path()).filePath(QStringLiteral("missing.ini"))));
        QVERIFY(!ini.contains(QStringLiteral("A"), QStringLiteral("k")));
        QCOMPARE(ini.value(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("fallback")),
                 QStringLiteral("fallback"));
        ini.setValue(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("1"));
        ini.setValue(QStringLiteral("B"), QStringLiteral("k"), QStringLiteral("2"));
        // A key in another case names the same entry; the stored value changes, but the saved
        // spelling stays [A] and k.
        ini.setValue(QStringLiteral("a"), QStringLiteral("K"), QStringLiteral("3")); // same key, other case
        QCOMPARE(ini.value(QStringLiteral("A"), QStringLiteral("k")), QStringLiteral("3"));
        // intValue looks the key up without case; a missing key gives the default passed in, here
        // 7.
        QCOMPARE(ini.intValue(QStringLiteral("B"), QStringLiteral("K"), 0), 2);
        QCOMPARE(ini.intValue(QStringLiteral("B"), QStringLiteral("missing"), 7), 7);
        // Only ASCII letters fold: "É" and "é" are different names.
        ini.setValue(QStringLiteral("É"), QStringLiteral("k"), QStringLiteral("4"));
        QVERIFY(!ini.contains(QStringLiteral("é"), QStringLiteral("k")));
        QVERIFY(ini.save(m_ini));
        // Sections are saved in the order they were first set, with LF ends and UTF-8 names.
        QCOMPARE(readAll(m_ini), QStringLiteral("[A]\nk=3\n[B]\nk=2\n[É]\nk=4\n").toUtf8());
    }

    // The renewal limit in force, as the desk reads it: the stored index, -1 when it names no entry.
    void maxRenewalsInForce_data() {
        QTest::addColumn<QByteArray>("ini"); // empty: no file
        QTest::addColumn<int>("maxRenewals");
        QTest::newRow("no settings file") << QByteArray() << 1;
        QTest::newRow("0") << QByteArray("[ShopSeting]\nShopXJTime=0\n") << 0;
        QTest::newRow("9") << QByteArray("[ShopSeting]\nShopXJTime=9\n") << 9;
        // An index outside the list, or a negative one, gives -1, while a value that is not a
        // number gives the default of 1.
        QTest::newRow("index outside the list") << QByteArray("[ShopSeting]\nShopXJTime=12\n") << -1;
        QTest::newRow("negative index") << QByteArray("[ShopSeting]\nShopXJTime=-1\n") << -1;
        QTest::newRow("not a number") << QByteArray("[ShopSeting]\nShopXJTime=x\n") << 1;
    }
    void maxRenewalsInForce() {
        QFETCH(QByteArray, ini);
        QFETCH(int, maxRenewals);
        if (!ini.isEmpty())
            QVERIFY(writeBytes(m_ini, ini));
        Settings settings;
        settings.load(m_ini);
        QCOMPARE(settings.maxRenewals(), maxRenewals);
    }

    // The settings in force are loaded once: a change of the file meanwhile is not read, and a save writes
    // only what was set in the run, keeping what another hand added to the file.
    void settingsInForceSaveWhatWasSet() {
        // The file has a shop name and one other section before load.
        QVERIFY(writeBytes(m_ini, "[ShopSeting]\nShopName=Books\n[Receipt]\nPrint=1\n"));
        Settings settings;
        int changes = 0;
        connect(&settings, &Settings::changed, [&changes] { ++changes; });
        settings.load(m_ini);
        // Load emits changed exactly once.
        QCOMPARE(changes, 1);
        QCOMPARE(settings.shopName(), QStringLiteral("Books"));
        // No ShopLSHLength key means the default index 3, which reads as the text "6".
        QCOMPARE(settings.suffixLengthText(), QStringLiteral("6"));
        // Rewriting the file after load does not change what is in force.
        QVERIFY(writeBytes(m_ini, "[ShopSeting]\nShopName=Other\n[Receipt]\nPrint=2\n[Extra]\nkey=kept\n"));
        QCOMPARE(settings.shopName(), QStringLiteral("Books"));
        // Any section and key is readable, without regard to case.
        QCOMPARE(settings.value(QStringLiteral("receipt"), QStringLiteral("print")), QStringLiteral("1"));

        settings.setValue(QStringLiteral("Backup"), QStringLiteral("Keep"), QStringLiteral("3"));
        QVERIFY(settings.save());
        // Save keeps the file's current content, including ShopName=Other, and adds only the key
        // set in this run.
        QCOMPARE(readAll(m_ini), QByteArray("[ShopSeting]\nShopName=Other\n[Receipt]\nPrint=2\n[Extra]\nkey=kept\n"
                                            "[Backup]\nKeep=3\n"));
        ShopSettings shop = settings.shop();
        // Index 12 lies outside the list, so the suffix length text is empty.
        shop.suffixLengthIndex = 12;
        settings.setShop(shop);
        QCOMPARE(settings.suffixLengthText(), QString());
        QVERIFY(settings.save());
        // Once setShop has run, save writes the whole shop block from memory: index 12, and the
        // name Books in place of Other.
        QCOMPARE(ShopSettings::load(m_ini).suffixLengthIndex, 12);
        QCOMPARE(ShopSettings::load(m_ini).shopName, QStringLiteral("Books"));
        // Neither setShop nor save emitted changed, since the count is still 1; notifyChanged
        // raises it to 2.
        settings.notifyChanged();
        QCOMPARE(changes, 2);
    }
};

QTEST_GUILESS_MAIN(SettingsTest)
#include "SettingsTest.moc"
