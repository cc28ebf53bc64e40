// Where the program keeps its data: beside the executable for a portable build, in the user's data folder for
// an installed one, and wherever PAGORAQ_HOME says for either.

#include "core/AppInfo.h"

#include <QTest>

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
        if (home.isEmpty())
            qunsetenv("PAGORAQ_HOME");
        else
            qputenv("PAGORAQ_HOME", home.toUtf8());
        QCOMPARE(::applicationFolder(layout, "/opt/shop/bin", "/home/clerk/.local/share/Pagoraq"), expected);
        qunsetenv("PAGORAQ_HOME");
    }

    void emptyHomeCountsAsUnset() {
        qputenv("PAGORAQ_HOME", "");
        QCOMPARE(::applicationFolder(FolderLayout::Portable, "/opt/shop/bin", "/home/x"), QStringLiteral("/opt/shop/bin/"));
        qunsetenv("PAGORAQ_HOME");
    }

    void testBuildsArePortable() { QCOMPARE(builtFolderLayout(), FolderLayout::Portable); }
};

QTEST_MAIN(FolderTest)
#include "FolderTest.moc"
