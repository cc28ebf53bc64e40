// Where the program keeps its data: beside the executable for a portable build, in the user's data folder for
// an installed one, and wherever PAGORAQ_HOME says for either.

#include "core/AppInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Each row supplies a layout, a PAGORAQ_HOME value and the folder expected back; an empty home
// stands for an unset variable. The result always ends in a slash, and a given home is cleaned, so
// "/srv/shop/../pagoraq/./data" becomes "/srv/pagoraq/data/".
Q_DECLARE_METATYPE(FolderLayout)

class FolderTest : public QObject {
    Q_OBJECT

private slots:
    void applicationFolder_data() {
        QTest::addColumn<FolderLayout>("layout");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("expected");

        QTest::newRow("portable") << FolderLayout::Portable << "" << "/opt/shop/bin/";
        QTest::newRow("installed") << FolderLayout::Installed << "" << "/home/clerk/.local/share/Pagoraq/";
        QTest::newRow("portable, PAGORAQ_HOME") << FolderLayout::Portable << "/srv/pagoraq" << "/srv/pagoraq/";
        QTest::newRow("installed, PAGORAQ_HOME with a trailing slash")
            << FolderLayout::Installed << "/srv/pagoraq/" << "/srv/pagoraq/";
        QTest::newRow("PAGORAQ_HOME with dots is cleaned")
            << FolderLayout::Installed << "/srv/shop/../pagoraq/./data" << "/srv/pagoraq/data/";
    }

    void applicationFolder() {
        QFETCH(FolderLayout, layout);
        QFETCH(QString, home);
        QFETCH(QString, expected);
        // The environment belongs to the whole process, so each row sets or clears the variable
        // itself rather than inheriting the previous row's value.
        if (home.isEmpty())
            qunsetenv("PAGORAQ_HOME");
        else
            qputenv("PAGORAQ_HOME", home.toUtf8());
        // The second argument is the executable's folder, used by a portable layout, and the third
        // is the user's data folder, used by an installed one; PAGORAQ_HOME, when set, replaces
        // either.
        QCOMPARE(::applicationFolder(layout, "/opt/shop/bin", "/home/clerk/.local/share/Pagoraq"), expected);
        qunsetenv("PAGORAQ_HOME");
    }

    // A variable that is set but empty must behave like an unset one, so the portable folder comes
    // back with its slash added.
    void emptyHomeCountsAsUnset() {
        qputenv("PAGORAQ_HOME", "");
        QCOMPARE(::applicationFolder(FolderLayout::Portable, "/opt/shop/bin", "/home/x"), QStringLiteral("/opt/shop/bin/"));
        qunsetenv("PAGORAQ_HOME");
    }

    void testBuildsArePortable() { QCOMPARE(builtFolderLayout(), FolderLayout::Portable); }

    // The data folder and what is in it are the user's alone, whatever the umask, what was there before
    // included; new folders and files too.
    void dataIsKeptPrivate() {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        // A umask of 022 leaves new files readable by group and others, so any 0700 or 0600 seen
        // below must come from keepDataPrivate; the old mask is kept to restore at the end.
        const mode_t before = ::umask(022);
        const QString folder = scratch.filePath(QStringLiteral("Pagoraq"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/Database")));
        QFile old(folder + QStringLiteral("/Database/Main"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        // The folder also holds a symbolic link when keepDataPrivate walks it.
        QVERIFY(QFile::link(folder + QStringLiteral("/Database/Main"), folder + QStringLiteral("/link")));
        // This confirms the starting point: the file made earlier is readable by others, so the
        // later 0600 shows a real change.
        QCOMPARE(QFileInfo(old).permissions() & QFile::ReadOther, QFile::ReadOther);

        keepDataPrivate(folder, true);
        // lstat reads the entry itself rather than a link's target, and only the nine permission
        // bits are kept; -1 on failure makes a missing path fail the comparison instead of
        // matching.
        const auto mode = [](const QString& path) {
            struct stat s {};
            return ::lstat(QFile::encodeName(path).constData(), &s) == 0 ? int(s.st_mode & 0777) : -1;
        };
        QCOMPARE(mode(folder), 0700);
        QCOMPARE(mode(folder + QStringLiteral("/Database")), 0700);
        QCOMPARE(mode(folder + QStringLiteral("/Database/Main")), 0600);
        // These are created after keepDataPrivate, with the umask still at 022, so the checks
        // require that later creations are private too.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/Backup/new")));
        QFile config(folder + QStringLiteral("/Config.ini"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.close();
        QCOMPARE(mode(folder + QStringLiteral("/Backup/new")), 0700);
        QCOMPARE(mode(folder + QStringLiteral("/Config.ini")), 0600);
        ::umask(before);
    }
};

QTEST_MAIN(FolderTest)
#include "FolderTest.moc"
