// Shelf labels on the five-year shop: 100 books' labels read by their serial numbers and drawn into a PDF, on A4
// label sheets (40 x 30 mm, 4 x 9) and one label per page, next to reading the same rows by the bare engine.

#include "BenchSupport.h"

#include "catalogue/ShelfLabels.h"
#include "core/Database.h"
#include "gui/DocumentPainter.h"

#include <QGuiApplication>
#include <QStringList>

#include <cstdio>

namespace {

constexpr int Labels = 100;

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv); // fonts for the PDF
    int failures = 0;
    Database db;
    Bench::openShop(db);

    // Books spread over the shop's whole range, newest first as the list shows them.
    QStringList serials;
    const QString pick = QStringLiteral("SELECT 序号 FROM 图书资料 WHERE 状态=? AND 序号 % 37 = 0 "
                                        "ORDER BY 序号 DESC LIMIT %1")
                             .arg(Labels);
    Statement statement = db.prepare(pick);
    statement.bindAll({QStringLiteral("1")});
    while (statement.next())
        serials << statement.value(0).toString();
    QVariantList values;
    QStringList marks;
    for (const QString& serial : serials) {
        values << serial;
        marks << QStringLiteral("?");
    }
    const QString bareSql =
        QStringLiteral("SELECT 内部编码,书籍名称,单价 FROM 图书资料 WHERE 序号 IN (%1)").arg(marks.join(u','));

    const std::pair<QString, LabelSettings> layouts[] = {
        {QStringLiteral("A4 sheets 4 x 9"), LabelSettings{}},
        {QStringLiteral("one per page"),
         [] {
             LabelSettings s;
             s.layout.columns = 0;
             return s;
         }()},
    };
    for (const auto& [name, settings] : layouts) {
        qsizetype bytes = 0;
        int pages = 0;
        const Bench::Figure ours = Bench::measure([&] {
            DocumentPage page;
            const QByteArray pdf =
                documentPdf(labelDocument(labelsOfSerials(db, serials), settings), ReceiptSettings::Paper::A4, &page);
            bytes = pdf.size();
            pages = page.pages;
        });
        failures += serials.size() == Labels && bytes > 0 ? 0 : 1;
        Bench::report(QStringLiteral("%1 shelf labels to PDF, %2 (%3 pages)").arg(serials.size()).arg(name).arg(pages),
                      ours, QStringLiteral("the labels' %1 rows by serial").arg(serials.size()),
                      Bench::measure([&] { Bench::bareRows(db, bareSql, values); }));
    }
    return Bench::finish(failures);
}
